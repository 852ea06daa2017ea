#include "app/precheck.h"

#include "app/notices.h"
#include "app/noticesruntime.h"
#include "core/context.h"
#include "core/runguard.h"
#include "core/textops.h"
#include "execution/owners.h"
#include "link/link.h"
#include "schedule/occurrence.h"
#include "schedule/pending.h"
#include "schedule/scheduler.h"
#include "settings/settings.h"

#include <algorithm>
#include <cmath>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// The pending entry's due moment when it is one that will send something.
std::optional<QDateTime> sendingDue(const Scheduler &sch)
{
    if (!sch.hasPending() || sch.withoutUnit())
        return std::nullopt;
    const Occurrence &entry = sch.pending();
    if (entry.skip || entry.commands.isEmpty() || isPlaceholder(entry))
        return std::nullopt;
    return occurrenceDue(entry);
}

// The entry pending now; nullopt while none is.
std::optional<Occurrence> pendingNow(const Scheduler &sch)
{
    if (!sch.hasPending())
        return std::nullopt;
    return sch.pending();
}

bool sameChecked(const std::optional<Occurrence> &a, const std::optional<Occurrence> &b)
{
    return a.has_value() == b.has_value() && (!a || sameEntry(*a, *b));
}

} // namespace

PreCheck::PreCheck(Context &ctx, const Owners &owners, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_link(owners.link)
    , m_scheduler(owners.scheduler)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PreCheck::fire);
    // Queued: the pending entry changes in the middle of a procedure; it is armed once that
    // has done. A run's end (the busy sign) arms it as well.
    connect(
        &owners.scheduler, &Scheduler::pendingChanged, this, &PreCheck::arm, Qt::QueuedConnection);
    connect(&ctx, &Context::formChanged, this, [this](FormPart part) {
        if (part == FormPart::Next)
            QMetaObject::invokeMethod(this, &PreCheck::arm, Qt::QueuedConnection);
    });
    connect(&ctx.clock(), &Clock::jumped, this, &PreCheck::arm);
}

int PreCheck::minutes(const Context &ctx)
{
    return ctx.settings().preCheck;
}

void PreCheck::arm()
{
    m_timer.stop();
    const std::optional<QDateTime> due = sendingDue(m_scheduler);
    const int lead = minutes(m_ctx);
    if (!due || lead == 0 || sameChecked(pendingNow(m_scheduler), m_checked))
        return;
    const qint64 msLeft = m_ctx.clock().now().msecsTo(*due);
    if (msLeft < ShortestLeadMs)
        return;
    m_timer.start(int(std::clamp<qint64>(msLeft - qint64(lead) * 60 * 1000, 0, 24 * 3600 * 1000)));
}

void PreCheck::fire()
{
    const std::optional<QDateTime> due = sendingDue(m_scheduler);
    if (!due)
        return;
    const qint64 msLeft = m_ctx.clock().now().msecsTo(*due);
    if (msLeft > qint64(minutes(m_ctx)) * 60 * 1000) {
        arm(); // a long day's timer, or a clock set back
        return;
    }
    // A run under way checks the link itself; the next entry is looked at when it ends.
    if (RunGuard::underWay(m_ctx) || msLeft < ShortestLeadMs)
        return;
    m_checked = pendingNow(m_scheduler);
    const QString entry = occurrenceText(*m_checked, m_ctx.settings().commandLen);
    NoticesRuntime *rt = m_ctx.notices();
    if (rt)
        rt->checkingAhead = true;
    const bool answered = m_link.check();
    if (rt)
        rt->checkingAhead = false;
    if (!answered)
        tellPrecheckFailed(m_ctx, int(std::ceil(double(msLeft) / 60000.0)), entry);
    Q_EMIT checked(answered);
}

} // namespace ravivar
