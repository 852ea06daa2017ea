#pragma once

#include "core/states.h"

namespace ravivar {

class Context;

// Held for as long as a run (an entry, or the whole list check) is under way: the one answer to
// "is a run under way", which the window shows as the busy sign (txtNext disabled, the
// hourglass). The first guard and the last one tell the window to look again (the pending entry
// and the busy parts); the last one emits entryFinished. Guards nest: a run inside
// another leaves the sign to the outer one.
class RunGuard
{
public:
    explicit RunGuard(Context &ctx);
    ~RunGuard();
    RunGuard(const RunGuard &) = delete;
    RunGuard &operator=(const RunGuard &) = delete;

    // How deep this guard sits: 1 for the outermost run.
    int depth() const { return m_depth; }

    static bool underWay(const Context &ctx);
    // Sleep came during the run: its waits end at once and the rest of it is not sent, so it
    // ends and is journalled while logind holds the sleep for it. Over with the outermost run.
    static bool cut(const Context &ctx);
    static void setCut(Context &ctx);
    // The mark of the run under way, or of the last one: its commands set it as they go (a
    // macro not found, a command not sent), the entry's run sets it first and reads it last.
    static RunMark mark(const Context &ctx);
    static void setMark(Context &ctx, RunMark mark);
    // The depth of the innermost run under way; 0 when none is.
    static int currentDepth(const Context &ctx);

private:
    Context &m_ctx;
    int m_depth;
};

} // namespace ravivar
