#include "window/datebox.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>
#include <algorithm>

namespace ravivar {

int DateBox::neededWidth() const
{
    const QFontMetrics fm = lineEdit()->fontMetrics();
    QChar widest = u'0';
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
        if (fm.horizontalAdvance(QChar(digit)) > fm.horizontalAdvance(widest))
            widest = QChar(digit);
    }
    // Every field of the format shown in its widest digits ("2030/01/09" as "0000/00/00").
    QString text = displayFormat();
    for (QChar &c : text) {
        if (c.isLetter())
            c = widest;
    }
    // The line edit's own margin of 2 pixels each side, its cursor, and its text margins.
    const QMargins margins = lineEdit()->textMargins();
    const int field = fm.horizontalAdvance(text) + 2 * 2 + 1 + margins.left() + margins.right();
    // The edit field of a box of some width: the rest of it is the style's.
    const int probe = 1000;
    QRect edit;
    if (calendarPopup()) {
        QStyleOptionComboBox opt;
        opt.initFrom(this);
        opt.rect.setWidth(probe);
        opt.editable = true;
        opt.frame = true;
        opt.subControls = QStyle::SC_ComboBoxEditField;
        edit = style()->subControlRect(
            QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    } else {
        QStyleOptionSpinBox opt;
        initStyleOption(&opt);
        opt.rect.setWidth(probe);
        edit = style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, this);
    }
    return field + probe - edit.width();
}

QSize DateBox::sizeHint() const
{
    QSize hint = QDateEdit::sizeHint();
    hint.setWidth(std::max(hint.width(), neededWidth()));
    return hint;
}

QSize DateBox::minimumSizeHint() const
{
    QSize hint = QDateEdit::minimumSizeHint();
    hint.setWidth(std::max(hint.width(), neededWidth()));
    return hint;
}

} // namespace ravivar
