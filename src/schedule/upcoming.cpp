#include "schedule/upcoming.h"

#include "core/context.h"
#include "core/textfile.h"
#include "core/textops.h"
#include "core/titles.h"
#include "schedule/reservline.h"
#include "schedule/scheduler.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <vector>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// An entry as the list knows it again after a rebuild: its day, time and commands.
struct EntryId
{
    QDate date;
    QString time;
    QString commands;
    bool operator==(const EntryId &) const = default;
};

size_t qHash(const EntryId &id, size_t seed = 0)
{
    return qHashMulti(seed, id.date, id.time, id.commands);
}

EntryId idOf(const Occurrence &o)
{
    return { o.date, o.time, o.commands };
}

// What a rebuild keeps of the list it replaces.
struct OldList
{
    QSet<EntryId> marked; // carry the skip mark
    QSet<EntryId> waiting; // every entry of the old list: none of them has run yet
};

OldList takeOldList(Scheduler &sch, bool catchingUp)
{
    OldList old;
    for (const Occurrence &o : sch.upcoming()) {
        if (o.skip)
            old.marked.insert(idOf(o));
        if (catchingUp)
            old.waiting.insert(idOf(o));
    }
    sch.clearUpcoming();
    return old;
}

// The reservation file, or what to tell when it cannot be read.
std::optional<TextFile> readReservFile(Context &ctx, const QString &path, std::optional<Told> &told)
{
    if (!fileExists(path)) {
        told = reservMissing(ctx, path);
        return std::nullopt;
    }
    ctx.reservMissingTold().clear();
    QString error;
    std::optional<TextFile> file = readTextFile(path, &error);
    if (!file)
        told = Told { path + u" を読み込めません（"_s + error + u"）"_s, MessageTitle };
    return file;
}

// The span the list covers: from the current second, or from an earlier moment when
// occurrences that came due meanwhile are caught up, to the end of DispDays days from today.
struct Span
{
    QDate today;
    QDateTime now; // whole seconds
    QTime nowTime; // now's time of day
    QDate firstDay;
    QDateTime from; // whole seconds
    QTime fromTime; // from's time of day
    QDate endDay; // the first day not listed
};

bool clocksChangeOn(const QDate &date)
{
    return date.startOfDay().offsetFromUtc() != date.endOfDay().offsetFromUtc();
}

// Whether a time of day on the moment's own day is due before the moment (dueMoment's rule).
// On a day the clocks do not change the time of day decides alone: the zone is asked only on the
// days it matters, not once for every line of a long file.
bool dueBeforeOnItsDay(
    const QTime &time, bool clocksChange, const QDateTime &moment, const QTime &momentTime)
{
    if (clocksChange || !time.isValid())
        return dueMoment(moment.date(), time) < moment;
    return time < momentTime;
}

Span spanOf(const Context &ctx, const QDateTime &now, const std::optional<CatchUp> &catchUp)
{
    const QDateTime from = catchUp && catchUp->since < now ? catchUp->since : now;
    const auto whole = [](const QDateTime &t) { return t.addMSecs(-(t.time().msec())); };
    const QDateTime wholeNow = whole(now);
    const QDateTime wholeFrom = whole(from);
    return { now.date(), wholeNow, wholeNow.time(), from.date(), wholeFrom, wholeFrom.time(),
        now.date().addDays(std::max(ctx.settings().dispDays, 0)) };
}

// The readable lines sorted into the days they name.
struct LinesByDay
{
    std::vector<ReservLine> lines;
    std::vector<int> lineNumbers;
    std::array<std::vector<int>, 8> byWeekday;
    QHash<QDate, std::vector<int>> byDate;
};

LinesByDay sortLines(const QStringList &texts, const Span &span)
{
    LinesByDay out;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        ReservLine r = parseReservLine(texts.at(i));
        if (r.ignored || !r.ok)
            continue; // the list check reports these
        const int idx = int(out.lines.size());
        if (r.weekday > 0)
            out.byWeekday[r.weekday].push_back(idx);
        else if (r.date >= span.firstDay && r.date < span.endDay)
            out.byDate[r.date].push_back(idx);
        else
            continue;
        out.lines.push_back(std::move(r));
        out.lineNumbers.push_back(int(i) + 1);
    }
    return out;
}

// How many occurrences the span holds before the past ones are left out: room for the list.
qsizetype listedAtMost(const LinesByDay &by, const Span &span)
{
    qsizetype n = 0;
    for (const auto &[date, lines] : by.byDate.asKeyValueRange())
        n += qsizetype(lines.size());
    for (QDate date = span.firstDay; date < span.endDay; date = date.addDays(1))
        n += qsizetype(by.byWeekday[weekdayOf(date)].size());
    return n;
}

// The list as built, one more than it holds (the pending may go), and how many did not fit.
struct Built
{
    QList<Occurrence> items;
    qint64 dropped = 0;
};

// Walks the days in order, each day's occurrences sorted by time of day; once the list is full
// the rest are only counted, however many days and lines there are.
Built listDays(const LinesByDay &by, const Span &span, const std::optional<CatchUp> &catchUp,
    const OldList &old)
{
    // An occurrence already due is caught up when it is still waiting in the old list, or
    // when it lies on a day the old list did not reach; any other has run.
    const bool todayChanges = clocksChangeOn(span.today);
    const bool firstDayChanges = clocksChangeOn(span.firstDay);
    const auto caughtUp = [&](const Occurrence &o) {
        if (o.date > span.today
            || (o.date == span.today
                && !dueBeforeOnItsDay(o.at, todayChanges, span.now, span.nowTime)))
            return true;
        return (catchUp && o.date >= catchUp->firstDayNotListed) || old.waiting.contains(idOf(o));
    };
    const qsizetype limit = qsizetype(ReservListCapacity) + 1;
    Built built;
    built.items.reserve(std::min(listedAtMost(by, span), limit));
    std::vector<Occurrence> day;
    const std::vector<int> none;
    for (QDate date = span.firstDay; date < span.endDay; date = date.addDays(1)) {
        const std::vector<int> &weekly = by.byWeekday[weekdayOf(date)];
        const auto dated = by.byDate.constFind(date);
        const std::vector<int> &once = dated == by.byDate.cend() ? none : *dated;
        if (built.items.size() >= limit) {
            built.dropped += qint64(weekly.size() + once.size());
            continue;
        }
        day.clear();
        for (const std::vector<int> *group : { &weekly, &once }) {
            for (const int idx : *group) {
                const ReservLine &r = by.lines[std::size_t(idx)];
                // Past when its moment is (the scheduler's rule, daylight saving included); an
                // occurrence due this very second stays.
                if (date == span.firstDay
                    && dueBeforeOnItsDay(r.at, firstDayChanges, span.from, span.fromTime))
                    continue;
                Occurrence o { date, r.time, r.at, r.commands, r.comment, false,
                    isPlaceholderCommand(r.commands), by.lineNumbers[std::size_t(idx)] };
                if (caughtUp(o))
                    day.push_back(std::move(o));
            }
        }
        std::stable_sort(day.begin(), day.end(), occurrenceBefore);
        // On the day the clocks change, a time of day the change skips is due later than its
        // place by the clock: the day's order is the order of the moments.
        if (clocksChangeOn(date)) {
            std::stable_sort(day.begin(), day.end(), [](const Occurrence &a, const Occurrence &b) {
                const std::optional<QDateTime> da = occurrenceDue(a);
                const std::optional<QDateTime> db = occurrenceDue(b);
                return da && (!db || *da < *db); // an unreadable time stays last
            });
        }
        for (Occurrence &o : day) {
            if (built.items.size() < limit)
                built.items.append(std::move(o));
            else
                ++built.dropped;
        }
    }
    return built;
}

// Drops an entry that is already pending and what does not fit, puts the old marks back on,
// and hands the list to the scheduler; what to tell when some did not fit.
std::optional<Told> finishList(Scheduler &sch, Built built, const OldList &old)
{
    QList<Occurrence> &items = built.items;
    if (!items.isEmpty() && sch.hasPending() && sameEntry(items.first(), sch.pending()))
        items.removeFirst();
    if (items.size() > ReservListCapacity) {
        built.dropped += items.size() - ReservListCapacity;
        items.resize(ReservListCapacity);
    }
    if (!old.marked.isEmpty()) {
        for (Occurrence &o : items)
            o.skip = old.marked.contains(idOf(o));
    }
    sch.setUpcoming(std::move(items));
    if (built.dropped == 0)
        return std::nullopt;
    return Told { u"予定が多すぎるため、"_s + integerText(ReservListCapacity) + u" 件を超えた "_s
            + QString::number(built.dropped) + u" 件は予約リストに載せていません"_s,
        MessageTitle };
}

} // namespace

std::optional<Told> reservMissing(Context &ctx, const QString &path)
{
    if (ctx.reservMissingTold() == path)
        return std::nullopt;
    ctx.reservMissingTold() = path;
    return Told { missingFileText(ctx, path), MessageTitle };
}

void addOccurrence(Scheduler &sch, const QDate &today, const QTime &nowTime, const Occurrence &o)
{
    if (!(o.date > today || (o.at.isValid() && o.at >= nowTime)))
        return;
    const QList<Occurrence> &items = sch.upcoming();
    if (items.size() >= ReservListCapacity)
        return;
    const auto at = std::upper_bound(items.begin(), items.end(), o, occurrenceBefore);
    sch.insertUpcoming(at - items.begin(), o);
}

std::optional<Told> buildReservList(
    Context &ctx, Scheduler &sch, const QString &path, const std::optional<CatchUp> &catchUp)
{
    sch.setReservPath(path);
    const OldList old = takeOldList(sch, catchUp.has_value());
    std::optional<Told> told;
    const std::optional<TextFile> file = readReservFile(ctx, path, told);
    if (!file)
        return told;
    const Span span = spanOf(ctx, ctx.clock().now(), catchUp);
    const LinesByDay by = sortLines(file->lines, span);
    return finishList(sch, listDays(by, span, catchUp, old), old);
}

} // namespace ravivar
