#pragma once

class QCoreApplication;

namespace ravivar {

// Qt's own Japanese catalogue (standard buttons, the file dialog, Qt's messages), installed
// whatever the system's locale is: every text on the screen is Japanese. False when the
// catalogue is not there; the program then goes on with Qt's English texts.
bool installJapaneseQtTranslation(QCoreApplication &app);

} // namespace ravivar
