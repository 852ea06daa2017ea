/*
 * Makes every way the program is told to end go through end(). The desktop session's save request
 * and the application's aboutToQuit both call it, and it runs EndProc on the context at most once
 * before calling the terminate callback.
 */
#include "window/programend.h"

#include "app/app.h"

#include <QGuiApplication>
#include <QSessionManager>

ProgramEnd::ProgramEnd(Context &ctx, std::function<void()> terminate, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_terminate(std::move(terminate))
{
}

void ProgramEnd::watchSession(QGuiApplication *app)
{
#ifndef QT_NO_SESSIONMANAGER
    // A direct connection, so end() has finished before the session manager's request returns.
    connect(
        app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { end(); },
        Qt::DirectConnection);
#endif
    connect(app, &QCoreApplication::aboutToQuit, this, &ProgramEnd::end);
}

void ProgramEnd::end()
{
    if (m_ended)
        return;
    m_ended = true;
    EndProc(m_ctx);
    if (m_terminate)
        m_terminate();
}
