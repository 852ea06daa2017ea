/*
 * Shows message boxes and the open-file dialog with Qt widgets, each over the window parent()
 * picks. The yes/no questions turn the button clicked into a bool, and choose() turns its own
 * buttons back into an index. nameFilters and patternsOf turn a "Desc|pattern" string into the
 * dialog's name filters.
 */
#include "window/qtdialogs.h"

#include "core/textops.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// exec() returns the standard button clicked, which the callers compare with the one that means
// yes.
int ask(QWidget *parent, const QString &text, const QString &title,
    QMessageBox::StandardButtons buttons)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, buttons, parent);
    return box.exec();
}

// "*.lst" also as "*.LST"; "*.*" as every file.
QStringList patternsOf(const QString &pattern)
{
    QStringList out;
    for (const QString &p : pattern.split(u';', Qt::SkipEmptyParts)) {
        const QString one = OneBased::trim(p);
        // "*" rather than "*.*", so that names without a dot match as well.
        if (one == u"*.*"_s || one == u"*"_s) {
            out.append(u"*"_s);
        } else {
            out.append(one.toLower());
            // Case variants: " *.Lst " gives "*.lst" and "*.LST"; the mixed-case form itself is
            // not kept.
            if (one.toUpper() != one.toLower())
                out.append(one.toUpper());
        }
    }
    // "*.lst;*.LST" would otherwise list each pattern twice.
    out.removeDuplicates();
    return out;
}

} // namespace

QWidget *QtDialogs::parent() const
{
    // Over the window the user works in (the editor, a dialog), so that the focus goes back
    // there when the box closes; else over the main window while it is shown.
    if (QWidget *active = QApplication::activeWindow(); active && active->isVisible())
        return active;
    // m_parent is a QPointer, so a deleted main window reads as null and the box then opens
    // without a parent.
    return m_parent && m_parent->isVisible() ? m_parent.data() : nullptr;
}

void QtDialogs::message(const QString &text, const QString &title)
{
    ask(parent(), text, title, QMessageBox::Ok);
}

bool QtDialogs::okCancel(const QString &text, const QString &title)
{
    return ask(parent(), text, title, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

bool QtDialogs::yesNo(const QString &text, const QString &title)
{
    return ask(parent(), text, title, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

int QtDialogs::choose(
    const QString &text, const QString &title, const QStringList &buttons, int escape)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::NoButton, parent());
    QList<QAbstractButton *> made;
    for (int i = 0; i < buttons.size(); ++i) {
        // For buttons {"保存", "破棄", "キャンセル"} with escape 2 the roles are Accept, Action and Reject;
        // when escape is 0 the first button is the rejecting one.
        const QMessageBox::ButtonRole role = i == escape ? QMessageBox::RejectRole
            : i == 0                                     ? QMessageBox::AcceptRole
                                                         : QMessageBox::ActionRole;
        made.append(box.addButton(buttons.at(i), role));
    }
    // addButton with a text returns a QPushButton, so the cast holds.
    if (!made.isEmpty())
        box.setDefaultButton(static_cast<QPushButton *>(made.constFirst()));
    // An escape out of range (-1, say) leaves the box without an escape button.
    if (escape >= 0 && escape < made.size())
        box.setEscapeButton(made.at(escape));
    box.exec();
    // No button of ours clicked gives -1, and escape is returned in its place, even when escape is
    // itself out of range.
    const qsizetype chosen = made.indexOf(box.clickedButton());
    return chosen < 0 ? escape : int(chosen);
}

std::optional<QString> QtDialogs::openFile(
    const QString &initialFolder, const QString &filter, const QString &presetName)
{
    QFileDialog dialog(parent(), u"ファイルを開く"_s, initialFolder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(nameFilters(filter));
    // A preset name that is only blanks selects nothing.
    if (!OneBased::trim(presetName).isEmpty())
        dialog.selectFile(presetName);
    // Cancelled, or accepted with no file: nullopt.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

QStringList QtDialogs::nameFilters(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Parts are read in pairs; a trailing description without a pattern is dropped.
    // "ListFile(*.lst)|*.lst|All|*.*" gives "ListFile (*.lst *.LST)" and "All (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = OneBased::trim(parts.at(i));
        // The description often shows its pattern already, "ListFile(*.lst)": show it once.
        const qsizetype open = description.lastIndexOf(u'(');
        // open > 0 keeps a description that is nothing but "(…)" whole.
        if (open > 0 && description.endsWith(u')'))
            description = OneBased::trim(description.left(open));
        const QStringList patterns = patternsOf(parts.at(i + 1));
        // A pair whose patterns are all empty adds no filter.
        if (!patterns.isEmpty())
            out.append(description + u" ("_s + patterns.join(u' ') + u')');
    }
    // An empty or unusable filter still offers every file.
    if (out.isEmpty())
        out.append(u"すべてのファイル (*)"_s);
    return out;
}

} // namespace ravivar
