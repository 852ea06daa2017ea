#pragma once

#include "window/editorwindow.h"

#include <QObject>
#include <QPointer>

class QLineEdit;
class QToolButton;

namespace ravivar {

class Context;
class Scheduler;

// Opens the editor: the "編集…" button inside each file path box of the settings tab (so nothing
// of the tab moves), Ctrl+E in the main window, and open() for the status icon's menu. One
// editor window at a time; it reads the files again each time it is opened.
class EditorLauncher : public QObject
{
    Q_OBJECT

public:
    // reservBox, macroBox: the main window's path boxes, each given a button that opens the
    // editor on its file (either may be null).
    EditorLauncher(Context &ctx, const Owners &owners, QWidget &mainWindow, QLineEdit *reservBox,
        QLineEdit *macroBox);
    ~EditorLauncher() override;

    void open(EditorWindow::Doc doc = EditorWindow::Reserv);
    // The reservation file at a line (0-based), selected and in view. A file read in the
    // background selects its first line when read.
    void openAt(int reservRow);
    // nullptr until it is first opened.
    EditorWindow *editor() const { return m_editor; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addButton(QLineEdit *box, const QString &name, EditorWindow::Doc doc);
    void place(QLineEdit *box);

    Context &m_ctx;
    const Owners m_owners;
    QWidget &m_main;
    QPointer<EditorWindow> m_editor;
    QList<QPair<QLineEdit *, QToolButton *>> m_buttons;
};

} // namespace ravivar
