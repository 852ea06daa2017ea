/*
 * The static helpers read and write m_runDepth, m_runCut and m_runMark directly on the Context.
 * The constructor increments the depth and the destructor decrements it. Only a step from zero to
 * one, or from one back to zero, refreshes the window.
 */
#include "core/runguard.h"

#include "core/context.h"

namespace ravivar {

RunGuard::RunGuard(Context &ctx)
    : m_ctx(ctx)
    , m_depth(++ctx.m_runDepth)
{
    if (m_depth != 1)
        return;
    ctx.changed(FormPart::Next);
    ctx.changed(FormPart::Busy);
}

RunGuard::~RunGuard()
{
    if (--m_ctx.m_runDepth != 0)
        return;
    m_ctx.m_runCut = false; // the cut is over with the run
    m_ctx.changed(FormPart::Next);
    m_ctx.changed(FormPart::Busy);
    Q_EMIT m_ctx.entryFinished();
}

bool RunGuard::underWay(const Context &ctx)
{
    return ctx.m_runDepth > 0;
}

bool RunGuard::cut(const Context &ctx)
{
    return ctx.m_runCut;
}

void RunGuard::setCut(Context &ctx)
{
    ctx.m_runCut = true;
}

RunMark RunGuard::mark(const Context &ctx)
{
    return ctx.m_runMark;
}

void RunGuard::setMark(Context &ctx, RunMark mark)
{
    ctx.m_runMark = mark;
}

int RunGuard::currentDepth(const Context &ctx)
{
    return ctx.m_runDepth;
}

} // namespace ravivar
