#include "app/sleepwake.h"

#include "app/notices.h"
#include "app/scheduler.h"
#include "app/sequences.h"
#include "core/context.h"
#include "core/journal.h"
#include "core/runguard.h"
#include "desktop/duetimer.h"
#include "desktop/sleepinhibitor.h"
#include "desktop/wakealarm.h"
#include "execution/owners.h"
#include "execution/runentry.h"
#include "link/link.h"
#include "schedule/occurrence.h"
#include "schedule/pending.h"
#include "schedule/scheduler.h"
#include "schedule/upcoming.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// Spans older than this no longer matter: nothing that old is still pending.
constexpr int GapKeepDays = 32;

void relistFromNow(Context &ctx, Scheduler &sch)
{
    // The pending entry goes back among the others, its skip mark with it, and the first of
    // the new list becomes pending.
    if (sch.hasPending() && !isPlaceholder(sch.pending()))
        sch.insertUpcoming(0, sch.pending());
    clearPending(ctx, sch);
    sch.setListDay(ctx.clock().today());
    tell(ctx, buildReservList(ctx, sch, sch.reservPath()));
    advanceNext(ctx, sch);
}

} // namespace

class SleepGuard : public QObject
{
public:
    // systemBus: where the locks are asked for (none on Windows).
    template <typename... Bus>
    SleepGuard(
        Context &ctx, const Owners &owners, const QString &alarmHelper, const Bus &...systemBus)
        : QObject(&ctx)
        , m_ctx(ctx)
        , m_owners(owners)
        , m_locks(systemBus..., this)
        , m_alarm(alarmHelper, this)
    {
        m_blockTimer.setSingleShot(true);
        connect(&m_blockTimer, &QTimer::timeout, this, &SleepGuard::updateBlock);
        connect(&m_locks, &SleepInhibitor::sleepComing, this, &SleepGuard::onSleepComing);
        connect(&m_locks, &SleepInhibitor::resumed, this, &SleepGuard::onResumed);
        connect(&m_locks, &SleepInhibitor::unavailable, this, &SleepGuard::tellNoLocks);
        connect(&m_locks, &SleepInhibitor::suspendRefused, this, [this](const QString &reason) {
            if (!m_testAlarm)
                return;
            m_testAlarm.reset();
            updateAlarm();
            m_ctx.dialogs().message(
                u"スリープできませんでした（"_s + reason + u"）"_s, u"RAVivar"_s);
        });
        connect(&ctx, &Context::entryStarted, this, [this] {
            ++m_runs;
            updateBlock();
        });
        connect(&ctx, &Context::entryLogged, this, [this] { m_runs = std::max(0, m_runs - 1); });
        connect(&ctx, &Context::entryFinished, this, &SleepGuard::onRunEnded, Qt::QueuedConnection);
        connect(&owners.scheduler, &Scheduler::pendingChanged, this, &SleepGuard::updateBlock);
        connect(&ctx, &Context::formChanged, this, [this](FormPart part) {
            if (part == FormPart::Next)
                updateBlock();
        });
        connect(&ctx.clock(), &Clock::jumped, this, &SleepGuard::updateBlock);
        take(SleepInhibitor::Lock::Delay);
        showNoAlarm();
        updateBlock();
    }

    // What the settings tab says about waking.
    const NoWake &noWake() const { return m_noWake; }

    void wakeTest()
    {
        if (RunGuard::underWay(m_ctx))
            return;
        if (m_alarm.way() == WakeAlarm::Way::None) {
            m_ctx.dialogs().message(u"復帰アラームを使えません。\n"_s + m_alarm.reason()
                    + u"\n対処: "_s + m_alarm.remedy(),
                u"RAVivar"_s);
            return;
        }
        if (!m_ctx.dialogs().okCancel(
                u"60 秒後に復帰するアラームを設定して、コンピューターをスリープさせます。"_s
                u"よろしいですか？"_s,
                u"RAVivar"_s))
            return;
        const qint64 at = QDateTime::currentSecsSinceEpoch() + WakeTestSecs;
        if (m_alarm.arm(at) && m_locks.suspend()) {
            m_testAlarm = at;
            return;
        }
        const QString reason
            = m_alarm.way() == WakeAlarm::Way::None ? m_alarm.reason() : m_locks.reason();
        updateAlarm();
        m_ctx.dialogs().message(u"スリープできませんでした（"_s + reason + u"）"_s, u"RAVivar"_s);
    }

private:
    void tellWakeTest()
    {
        const qint64 at = *std::exchange(m_testAlarm, std::nullopt);
        const bool byAlarm = resumedByAlarm(at, QDateTime::currentMSecsSinceEpoch());
        updateAlarm();
        m_ctx.dialogs().message(byAlarm
                ? u"復帰テスト: アラームでスリープから復帰しました。予約の時刻にも復帰できます。"_s
                : u"復帰テスト: アラームでは復帰しませんでした（ほかの操作で復帰しました）。"_s
                  u"この機種では RTC による復帰が働かないか、BIOS/UEFI の設定で止められています。"_s,
            u"RAVivar"_s);
    }

    void take(SleepInhibitor::Lock lock) { m_locks.take(lock); }

    void tellNoLocks(const QString &reason)
    {
        if (std::exchange(m_unavailableTold, true))
            return;
        // The reason says which: no logind, no answer from it, or its refusal and why.
        journalSystemEvent(m_ctx, { u"スリープ抑止なし"_s, Journal::field(reason) });
    }

    void onSleepComing()
    {
        m_sleptAt = m_ctx.clock().now();
        updateAlarm();
        // The resume re-arms the alarm (the clock's signal comes first), so keep the one that
        // can have woken the computer.
        m_sleptAlarm = m_alarm.armedAt();
        // A run under way is cut short and journalled first; the lock goes when it ends, well
        // within the time logind waits for it.
        if (RunGuard::underWay(m_ctx)) {
            m_releaseAfterRun = true;
            cutRunForSleep(m_ctx, m_owners.link);
        } else
            m_locks.release(SleepInhibitor::Lock::Delay);
    }

    void onRunEnded()
    {
        if (std::exchange(m_releaseAfterRun, false))
            m_locks.release(SleepInhibitor::Lock::Delay);
        updateBlock();
    }

    void onResumed()
    {
        m_releaseAfterRun = false;
        take(SleepInhibitor::Lock::Delay);
        journalEvent(m_ctx,
            { u"復帰"_s,
                m_sleptAt.isValid() ? m_sleptAt.toString(u"yyyy/MM/dd HH:mm:ss"_s) : u"-"_s,
                wokenBy() });
        m_sleptAt = QDateTime();
        m_sleptAlarm.reset();
        // After the clock's jump has been taken in (the same signal tells it).
        QTimer::singleShot(0, this, &SleepGuard::checkAfterResume);
    }

    // The port may have gone and come back while asleep: open it anew and check the unit before
    // any entry runs (the scheduler waits for the busy sign, as for a run).
    void checkAfterResume()
    {
        if (!RunGuard::underWay(m_ctx)) {
            const RunGuard check(m_ctx);
            m_owners.link.forgetOpenPort();
            m_owners.link.check();
        }
        updateBlock();
        if (m_testAlarm)
            tellWakeTest();
    }

    // The moment of the alarm armed when the sleep began against the resume's, both on the real
    // clock: the alarm woke the computer when it resumed then, give or take a resume's time.
    QString wokenBy() const
    {
        const std::optional<qint64> alarm = m_sleptAlarm;
        const QDateTime at = m_ctx.clock().now();
        const qint64 now = m_ctx.clock().realMsecsAt(at).value_or(at.toMSecsSinceEpoch());
        if (m_alarm.way() == WakeAlarm::Way::None)
            return u"不明（復帰アラームなし）"_s;
        if (alarm && resumedByAlarm(*alarm, now))
            return u"復帰アラーム "_s
                + QDateTime::fromSecsSinceEpoch(*alarm).toString(u"HH:mm:ss"_s);
        return u"復帰アラーム以外（手動など）"_s;
    }

    // Armed at the pending entry's due moment less the lead time, on the real clock.
    std::optional<QDateTime> pendingDue() const
    {
        const Scheduler &sch = m_owners.scheduler;
        if (!sch.hasPending() || sch.pending().commands.isEmpty() || isPlaceholder(sch.pending()))
            return std::nullopt;
        return occurrenceDue(sch.pending());
    }

    void updateAlarm()
    {
        const std::optional<QDateTime> due = pendingDue();
        const QDateTime now = m_ctx.clock().now();
        if (!due || *due <= now) {
            m_alarm.disarm();
            return;
        }
        const QDateTime at
            = std::max(due->addSecs(-qint64(m_ctx.settings().wakeLead) * 60), now.addSecs(1));
        const std::optional<qint64> real = m_ctx.clock().realMsecsAt(at);
        if (!real)
            return;
        const qint64 secs = *real / 1000;
        if (m_alarm.armedAt() != secs && !m_alarm.arm(secs))
            tellNoAlarm();
        if (m_alarm.way() == WakeAlarm::Way::None)
            tellNoAlarm();
    }

    QString noAlarmText() const
    {
        return u"予約の時刻にコンピューターをスリープから起こせません。\n"_s + m_alarm.reason()
            + u"\n対処: "_s + m_alarm.remedy();
    }

    // The settings tab says so whether or not a reservation is waiting; the reason in its tip.
    void showNoAlarm()
    {
        const bool none = m_alarm.way() == WakeAlarm::Way::None;
        const QString text = none ? u"自動復帰は使えません"_s : QString();
        const QString tip = none ? noAlarmText() : QString();
        if (m_noWake.text == text && m_noWake.reason == tip)
            return;
        m_noWake = { text, tip };
        m_ctx.changed(FormPart::NoWake);
    }

    // Once: a box (a reservation is waiting to be woken for), a notice, the journal.
    void tellNoAlarm()
    {
        showNoAlarm();
        if (std::exchange(m_noAlarmTold, true))
            return;
        const QString text = noAlarmText();
        journalSystemEvent(m_ctx,
            { u"復帰アラームなし"_s, Journal::field(m_alarm.reason()),
                Journal::field(m_alarm.remedy()) });
        notify(m_ctx, u"スリープからの自動復帰は使えません"_s, text);
        QTimer::singleShot(0, this, [this, text] {
            if (!RunGuard::underWay(m_ctx))
                m_ctx.dialogs().message(text, u"RAVivar"_s);
        });
    }

    void updateBlock()
    {
        updateAlarm();
        // Only the runs that are told: the list check's dry runs run nothing.
        const bool running = m_runs > 0;
        std::optional<QDateTime> from;
        if (const std::optional<QDateTime> due = pendingDue())
            from = due->addSecs(-qint64(m_ctx.settings().wakeLead) * 60);
        const QDateTime now = m_ctx.clock().now();
        if (running || (from && *from <= now))
            take(SleepInhibitor::Lock::Block);
        else
            m_locks.release(SleepInhibitor::Lock::Block);
        m_blockTimer.stop();
        if (from && now < *from) {
            // Looked at again at least daily, so a long wait never overflows the timer.
            m_blockTimer.start(int(std::min<qint64>(now.msecsTo(*from), 24LL * 3600 * 1000)));
        }
    }

    static constexpr qint64 WakeTestSecs = 60;

    Context &m_ctx;
    const Owners m_owners;
    SleepInhibitor m_locks;
    WakeAlarm m_alarm;
    QTimer m_blockTimer;
    QDateTime m_sleptAt;
    std::optional<qint64> m_sleptAlarm; // the alarm armed when the sleep began, real seconds
    bool m_releaseAfterRun = false;
    int m_runs = 0; // the told runs under way
    bool m_unavailableTold = false;
    bool m_noAlarmTold = false;
    NoWake m_noWake;
    std::optional<qint64> m_testAlarm; // the wake test's alarm, until the resume after it
};

#ifdef Q_OS_WIN
SleepGuard &useSleepLocks(Context &ctx, const Owners &owners)
{
    return *new SleepGuard(ctx, owners, QString());
}
#else
SleepGuard &useSleepLocks(Context &ctx, const Owners &owners, const QDBusConnection &systemBus,
    const QString &alarmHelper)
{
    return *new SleepGuard(ctx, owners,
        alarmHelper.isEmpty() ? WakeAlarm::defaultHelperPath() : alarmHelper, systemBus);
}
#endif

void wakeTest(SleepGuard &guard)
{
    guard.wakeTest();
}

NoWake noWake(const SleepGuard *guard)
{
    return guard ? guard->noWake() : NoWake();
}

void useDueTimer(Context &ctx, const Owners &owners)
{
    SchedulerRuntime &sch = owners.scheduler.runtime();
    if (sch.armAtDue)
        return;
    auto *timer = new DueTimer(&ctx);
    if (!timer->isAvailable()) {
        delete timer;
        return;
    }
    sch.armAtDue = [&ctx, timer](const std::optional<QDateTime> &due) {
        const std::optional<qint64> at = due ? ctx.clock().realMsecsAt(*due) : std::nullopt;
        if (!at) {
            timer->disarm();
            return false;
        }
        return timer->arm(*at);
    };
    // Only while the scheduler's timer runs: whatever stopped it (a run, the list check) arms
    // the scheduler again itself.
    QObject::connect(timer, &DueTimer::fired, &ctx, [&ctx, owners] {
        if (owners.scheduler.timer().isActive())
            schedulerTick(ctx, owners);
    });
}

void markWallClock(Context &ctx, Scheduler &scheduler)
{
    SchedulerRuntime &sch = scheduler.runtime();
    sch.wallMark = ctx.clock().now();
    sch.sinceWallMark.start();
}

void clockJumped(Context &ctx, Scheduler &scheduler)
{
    SchedulerRuntime &sch = scheduler.runtime();
    const QDateTime now = ctx.clock().now();
    // The monotonic clock stands still in suspend and is not set with the wall clock.
    const QDateTime expected
        = sch.wallMark.isValid() ? sch.wallMark.addMSecs(sch.sinceWallMark.elapsed()) : now;
    markWallClock(ctx, scheduler);
    const qint64 ahead = expected.msecsTo(now);
    if (ahead > 0)
        sch.gaps.append({ expected, now });
    while (!sch.gaps.isEmpty() && sch.gaps.first().second.daysTo(now) > GapKeepDays)
        sch.gaps.removeFirst();
    // Not started yet, or a run under way: its end takes the list on from its own start.
    if (scheduler.state() == SchedulerState::Unarmed || RunGuard::underWay(ctx))
        return;
    if (ahead < -BackStepMs)
        relistFromNow(ctx, scheduler);
    else
        checkDayChange(
            ctx, scheduler, expected); // what came due meanwhile stays in the list, overdue
    armScheduler(ctx, scheduler);
}

bool passesOver(Context &ctx, const Scheduler &sch, const QDateTime &due)
{
    const int limit = ctx.settings().lateLimit;
    if (limit <= 0 || due.msecsTo(ctx.clock().now()) <= qint64(limit) * 60 * 1000)
        return false;
    const auto &gaps = sch.runtime().gaps;
    return std::any_of(gaps.begin(), gaps.end(),
        [&due](const auto &gap) { return due >= gap.first && due < gap.second; });
}

bool passOverOverdue(Context &ctx, Scheduler &sch)
{
    QList<DueEntry> passed;
    for (;;) {
        const std::optional<QDateTime> due = pendingDue(sch);
        if (!due || sch.pending().commands.isEmpty() || RunGuard::underWay(ctx))
            break;
        if (isPlaceholder(sch.pending())) {
            // A new day between two entries passed over: take it on and look further.
            if (passed.isEmpty() || ctx.clock().now() < *due)
                break;
            checkDayChange(ctx, sch, *due);
            advanceNext(ctx, sch);
            continue;
        }
        if (sch.pending().skip || !passesOver(ctx, sch, *due))
            break;
        const Occurrence entry = sch.pending();
        passOverEntry(ctx, entryOf(entry));
        Occurrence shown = entry;
        shown.date = due->date();
        passed.append({ *due, occurrenceText(shown, ctx.settings().commandLen) });
        advanceNext(ctx, sch);
    }
    if (passed.isEmpty())
        return false;
    tellPassedOver(ctx, passed);
    return true;
}

} // namespace ravivar
