#include "window/editorlauncher.h"

#include "core/context.h"
#include "window/screenfit.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QTableView>
#include <QToolButton>

namespace ravivar {

using namespace Qt::StringLiterals;

EditorLauncher::EditorLauncher(Context &ctx, const Owners &owners, QWidget &mainWindow,
    QLineEdit *reservBox, QLineEdit *macroBox)
    : QObject(&mainWindow)
    , m_ctx(ctx)
    , m_owners(owners)
    , m_main(mainWindow)
{
    addButton(reservBox, u"btnEditReserv"_s, EditorWindow::Reserv);
    addButton(macroBox, u"btnEditMacro"_s, EditorWindow::Macro);
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), &mainWindow, this, [this] { open(); });
    // Closing the main window ends the program: unsaved edits are not dropped without asking.
    mainWindow.installEventFilter(this);
    // A text box of the main window would take Ctrl+E for itself (the end of its line): the
    // key opens the editor from whichever widget has the focus.
    qApp->installEventFilter(this);
    // The list check's question offers to open the editor at the first faulty line.
    ctx.editReservLine() = [this](int row) { openAt(row); };
}

EditorLauncher::~EditorLauncher()
{
    m_ctx.editReservLine() = nullptr;
    delete m_editor;
}

void EditorLauncher::addButton(QLineEdit *box, const QString &name, EditorWindow::Doc doc)
{
    if (!box)
        return;
    auto *button = new QToolButton(box);
    button->setObjectName(name);
    button->setText(u"編集…"_s);
    button->setToolTip(doc == EditorWindow::Reserv ? u"予約リストを編集します (Ctrl+E)"_s
                                                   : u"マクロリストを編集します"_s);
    button->setCursor(Qt::ArrowCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAutoRaise(false);
    connect(button, &QToolButton::clicked, this, [this, doc] { open(doc); });
    m_buttons.append({ box, button });
    box->installEventFilter(this);
    place(box);
}

// Inside the path box, at its right end: the box keeps its place and size, its text stops
// short of the button.
void EditorLauncher::place(QLineEdit *box)
{
    for (const auto &[owner, button] : std::as_const(m_buttons)) {
        if (owner != box)
            continue;
        const QFontMetrics fm = button->fontMetrics();
        const int w = fm.horizontalAdvance(button->text()) + fm.height() / 2 + 4;
        const int h = std::max(1, box->height() - 2);
        button->setGeometry(box->width() - w - 1, 1, w, h);
        box->setTextMargins(0, 0, w + 1, 0);
    }
}

bool EditorLauncher::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        if (key->keyCombination() != QKeyCombination(Qt::CTRL, Qt::Key_E) || !widget
            || widget->window() != &m_main || widget == &m_main)
            return false;
        // Taken as a key press here, so no widget's own binding and no shortcut comes between.
        event->accept();
        if (type == QEvent::KeyPress)
            open();
        return true;
    }
    if (watched == &m_main) {
        if (event->type() == QEvent::Close && m_editor && m_editor->isVisible()
            && m_editor->modified() && !m_editor->close()) {
            event->ignore();
            return true;
        }
        return false;
    }
    // The path boxes' own events (the filter also sees every object's, for Ctrl+E).
    if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange) {
        for (const auto &[box, button] : std::as_const(m_buttons)) {
            if (box == watched)
                place(box);
        }
    }
    return QObject::eventFilter(watched, event);
}

void EditorLauncher::open(EditorWindow::Doc doc)
{
    if (!m_editor) {
        m_editor = new EditorWindow(m_ctx, m_owners);
        m_editor->setWindowIcon(m_main.windowIcon());
        fitOnScreen(*m_editor, &m_main,
            m_editor->sizeHint().expandedTo(
                QSize(m_main.logicalDpiX() * 9, m_main.logicalDpiY() * 6)));
    }
    if (!m_editor->isVisible())
        m_editor->openFiles();
    m_editor->showTab(doc);
    m_editor->show();
    m_editor->raise();
    m_editor->activateWindow();
}

void EditorLauncher::openAt(int reservRow)
{
    open(EditorWindow::Reserv);
    m_editor->selectLine(EditorWindow::Reserv, reservRow);
    if (QTableView *t = m_editor->table(EditorWindow::Reserv))
        t->scrollTo(t->currentIndex(), QAbstractItemView::PositionAtCenter);
}

} // namespace ravivar
