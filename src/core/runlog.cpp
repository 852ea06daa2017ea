#include "core/runlog.h"

#include "core/context.h"

namespace ravivar {

void addRunLogLine(Context &ctx, const QString &line)
{
    ListBox &log = ctx.form.lstLog;
    log.items.prepend(line);
    if (log.currentIndex >= 0)
        ++log.currentIndex; // the selected line stays selected
    ctx.changed(FormPart::Log);
}

void makeRunLogRoom(Context &ctx, int keep)
{
    ListBox &log = ctx.form.lstLog;
    if (log.items.size() <= keep)
        return;
    log.items.resize(keep);
    if (log.currentIndex >= keep)
        log.currentIndex = -1;
    ctx.changed(FormPart::Log);
}

} // namespace ravivar
