/*
 * Hooks a check into the main window's close: allowClose reads the scheduler's pending text and,
 * when something is pending and a status area is available, shows the three-way box from ask. End
 * lets the window close, KeepRunning hides it instead, and Cancel keeps it as it was.
 */
#include "window/closeguard.h"

#include "core/context.h"
#include "core/textops.h"
#include "schedule/scheduler.h"
#include "window/mainwindow.h"

#include <QMessageBox>
#include <QPushButton>

namespace ravivar {

using namespace Qt::StringLiterals;

CloseGuard::CloseGuard(
    Context &ctx, MainWindow &window, std::function<bool()> statusArea, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_window(window)
    , m_statusArea(std::move(statusArea))
{
    window.setCloseGuard([this] { return allowClose(); });
}

CloseGuard::Answer CloseGuard::ask(QWidget *parent, const QString &pending)
{
    QMessageBox box(QMessageBox::Question, u"RAVivar"_s,
        u"次の予約が待っています。\n"_s + pending
            + u"\n\n終了すると、待っている予約は実行されません。"_s,
        QMessageBox::NoButton, parent);
    box.setObjectName(u"dlgCloseQuestion"_s);
    QPushButton *end = box.addButton(u"終了する"_s, QMessageBox::DestructiveRole);
    end->setObjectName(u"btnEnd"_s);
    QPushButton *keep = box.addButton(u"通知領域で動作を続ける"_s, QMessageBox::AcceptRole);
    keep->setObjectName(u"btnKeepRunning"_s);
    QPushButton *cancel = box.addButton(u"キャンセル"_s, QMessageBox::RejectRole);
    cancel->setObjectName(u"btnCancel"_s);
    // Enter chooses to keep running, the choice that loses nothing.
    box.setDefaultButton(keep);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == end)
        return Answer::End;
    if (box.clickedButton() == keep)
        return Answer::KeepRunning;
    // Closing the box by its title bar or Escape lands here as Cancel.
    return Answer::Cancel;
}

bool CloseGuard::allowClose()
{
    // Trimmed, so text of only spaces counts as nothing pending.
    const QString pending
        = OneBased::trim(m_window.scheduler().pendingText(m_ctx.settings().commandLen));
    // Without a status-area callback, or with the area absent now, the close goes ahead as usual.
    if (pending.isEmpty() || !m_statusArea || !m_statusArea())
        return true;
    // simplified folds line breaks and runs of spaces into single spaces.
    switch (ask(&m_window, pending.simplified())) {
    case Answer::End:
        return true;
    case Answer::KeepRunning:
        // Hidden rather than closed, so the scheduler keeps running behind the status icon.
        m_window.hide();
        return false;
    case Answer::Cancel:
        break;
    }
    return false;
}

} // namespace ravivar
