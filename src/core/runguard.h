#pragma once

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
    // The depth of the innermost run under way; 0 when none is.
    static int currentDepth(const Context &ctx);

private:
    Context &m_ctx;
    int m_depth;
};

} // namespace ravivar
