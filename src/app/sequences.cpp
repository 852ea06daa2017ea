#include "app/app.h"

#include "core/context.h"

void LoadSequence(Context &ctx, const WindowHooks &hooks)
{
    Q_UNUSED(ctx);
    if (hooks.show)
        hooks.show();
}
void AcceptSettings(Context &) {}
void EndProc(Context &) {}
