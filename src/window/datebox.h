#pragma once

#include <QDateEdit>

namespace ravivar {

// A date box as wide as its text needs in its own font: the widest digit in every place of the
// format, the edit field's margins and the room the style takes beside it (the calendar button),
// so no date is clipped at any resolution or with any font.
class DateBox : public QDateEdit
{
    Q_OBJECT

public:
    using QDateEdit::QDateEdit;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The width that shows every date of the format whole.
    int neededWidth() const;
};

} // namespace ravivar
