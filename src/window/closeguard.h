#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace ravivar {

class Context;
class MainWindow;

// Closing the window (or the status icon's 終了) while an entry is pending asks first: end the
// program (the pending entries will not run), keep running in the status area, or cancel. Without
// a status area, or with nothing pending, the window closes as it always has. Ends asked for by
// a signal or the desktop session never come here.
class CloseGuard : public QObject
{
    Q_OBJECT

public:
    enum class Answer { End, KeepRunning, Cancel };

    // statusArea: whether the desktop shows status-area icons now.
    CloseGuard(Context &ctx, MainWindow &window, std::function<bool()> statusArea,
        QObject *parent = nullptr);

    // The question in a real box over parent; Escape cancels.
    static Answer ask(QWidget *parent, const QString &pending);

private:
    bool allowClose();

    Context &m_ctx;
    MainWindow &m_window;
    std::function<bool()> m_statusArea;
};

} // namespace ravivar
