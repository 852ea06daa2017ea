#pragma once

#include <QString>

namespace ravivar {

// The titles of the program's message boxes.
inline const QString MessageTitle = QStringLiteral("RAVivar");
inline const QString SendCommandTitle = QStringLiteral("送信コマンド");
inline const QString ListCheckTitle = QStringLiteral("List Check");

} // namespace ravivar
