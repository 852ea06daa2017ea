#include "schedule/schedule.h"

#include "core/caption.h"
#include "core/context.h"
#include "core/textfile.h"
#include "core/textops.h"
#include "core/titles.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString Weekdays = u"日月火水木金土"_s;
const QString SkipMark = u"S "_s;
constexpr int OverdueIntervalMs = 50;
constexpr int IdleIntervalMs = 60000;

QString withoutSkipMark(const QString &text)
{
    return text.startsWith(SkipMark) ? text.mid(2) : text;
}

QTime wholeSeconds(const QTime &t)
{
    return QTime(t.hour(), t.minute(), t.second());
}

// The date and weekday mark that begin every entry text of one day.
QString dayPart(const QDate &date)
{
    const QString d = formatDate(date);
    return d + u' ' + WeekdayMark(d);
}

QString entryText(const QString &dayText, const QString &time, const QString &commands,
    const QString &comment, int commandLen)
{
    // Padded to the column, never cut.
    return dayText + time + u' ' + commands.leftJustified(commandLen, u' ') + comment;
}

// Where an entry text stands in the upcoming list. Texts whose date or time cannot be read go
// last.
struct EntryOrder
{
    QDate date;
    int secs = -1;
    QString text;
};

EntryOrder orderOf(const QString &item)
{
    EntryOrder o;
    o.text = withoutSkipMark(item);
    const qsizetype semi = o.text.indexOf(u';');
    const Fields f
        = SplitFields(OneBased::trim(semi < 0 ? o.text : o.text.left(semi)), u" "_s, true, 4);
    if (const auto d = dateOf(f[1]))
        o.date = *d;
    if (const auto t = timeOf(f[3]))
        o.secs = t->msecsSinceStartOfDay() / 1000;
    return o;
}

bool orderLess(const EntryOrder &a, const EntryOrder &b)
{
    if (a.date.isValid() != b.date.isValid())
        return a.date.isValid();
    if (a.date != b.date)
        return a.date < b.date;
    if ((a.secs < 0) != (b.secs < 0))
        return a.secs >= 0;
    if (a.secs != b.secs)
        return a.secs < b.secs;
    return a.text < b.text;
}

// The position of the first character that is not a blank, tab or full-width blank; -1 when
// there is none.
qsizetype firstNonBlank(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u' ' && c != u'\t' && c != u'\u3000')
            return i;
    }
    return -1;
}

void tell(Context &ctx, const QString &text)
{
    ctx.dialogs().message(text, MessageTitle);
}

// right("00" + trim(NumberText(x)), 2): two characters, whatever the sign or size.
QString twoDigits(int x)
{
    return OneBased::right(u"00"_s + OneBased::trim(NumberText(double(x))), 2);
}

} // namespace

// ---- Reservation file and upcoming list -------------------------------------------------------

ReservLine ParseReservLine(const QString &text)
{
    ReservLine r;
    // Blanks only, or a comment after blanks: nothing to read and nothing wrong.
    const qsizetype first = firstNonBlank(text);
    if (first < 0 || text.at(first) == u';') {
        r.ignored = true;
        return r;
    }
    QString line = text;
    const int pos = OneBased::find(line, u";"_s);
    if (pos > 1) {
        r.comment = u';' + OneBased::trim(OneBased::mid(line, pos + 1));
        line = OneBased::left(line, pos - 1);
    }
    const Fields f = SplitFields(OneBased::trim(line), u" "_s, true, 4);
    r.day = OneBased::trim(f[1]);
    r.time = OneBased::trim(f[2]);
    r.commands = OneBased::trim(f[3]);
    // H:MM gets its seconds; so does a time without any ":".
    if (OneBased::find(OneBased::mid(r.time, OneBased::find(r.time, u":"_s) + 1), u":"_s) == 0)
        r.time += u":00"_s;

    if (r.day.isEmpty()) {
        r.ignored = true; // not reached: such a line is blanks and a comment
        return r;
    }
    // Fields are separated by blanks alone; a tab or a full-width blank (easy to type with a
    // Japanese input method) leaves the fields run together.
    for (const QString *field : { &r.day, &r.time, &r.commands }) {
        if (field->contains(u'\t') || field->contains(u'\u3000')) {
            r.reason = u"区切りにタブまたは全角空白があります"_s;
            return r;
        }
    }
    const int k = OneBased::find(Weekdays, r.day);
    if (k > 0) {
        r.weekday = k; // a run of kanji names the weekday of its first one
    } else if (const auto d = dateOf(r.day)) {
        r.date = *d;
    } else {
        r.reason = u"日付または曜日が読めません"_s;
        return r;
    }
    const auto t = timeOf(r.time);
    if (!t) {
        r.reason = u"時刻が読めません"_s;
        return r;
    }
    r.at = *t;
    r.ok = true;
    return r;
}

QString OccurrenceText(const Context &ctx, const QDate &date, const QString &time,
    const QString &commands, const QString &comment)
{
    return entryText(dayPart(date), time, commands, comment, ctx.st.CommandLen);
}

bool EntryBefore(const QString &a, const QString &b)
{
    return orderLess(orderOf(a), orderOf(b));
}

void AddOccurrence(Context &ctx, const QDate &today, const QTime &nowTime, const QDate &date,
    const QString &time, const QString &commands, const QString &comment)
{
    const auto t = timeOf(time);
    if (!(date > today || (t && *t >= nowTime)))
        return;
    QStringList &items = ctx.form.lstReserv.items;
    if (items.size() >= ReservListCapacity)
        return;
    const QString text = OccurrenceText(ctx, date, time, commands, comment);
    const EntryOrder order = orderOf(text);
    const auto at = std::upper_bound(items.begin(), items.end(), order,
        [](const EntryOrder &o, const QString &item) { return orderLess(o, orderOf(item)); });
    items.insert(at, text);
    ctx.changed(FormPart::Reserv);
}

void TellReservMissing(Context &ctx, const QString &path)
{
    if (ctx.reservMissingTold() == path)
        return;
    ctx.reservMissingTold() = path;
    tell(ctx, MissingFileText(ctx, path));
}

void BuildReservList(Context &ctx, const QString &path, const std::optional<CatchUp> &catchUp)
{
    ListBox &list = ctx.form.lstReserv;
    QSet<QString> marked;
    QSet<QString> waiting; // every entry of the old list: none of them has run yet
    for (const QString &item : std::as_const(list.items)) {
        if (item.startsWith(SkipMark))
            marked.insert(EntryKey(item.mid(2)));
        if (catchUp)
            waiting.insert(EntryKey(withoutSkipMark(item)));
    }
    list.items.clear();
    list.currentIndex = -1;
    ctx.changed(FormPart::Reserv);

    if (!fileExists(path)) {
        TellReservMissing(ctx, path);
        return;
    }
    ctx.reservMissingTold().clear();
    QString error;
    const std::optional<TextFile> file = readTextFile(path, &error);
    if (!file) {
        tell(ctx, path + u" を読み込めません（"_s + error + u"）"_s);
        return;
    }

    const QDateTime now = ctx.clock().now();
    const QDate today = now.date();
    const QTime nowTime = wholeSeconds(now.time());
    const int days = ctx.st.DispDays;
    // The list runs from the current second, or from an earlier moment when occurrences that
    // came due meanwhile are caught up; it ends after DispDays days from today.
    const QDateTime from = catchUp && catchUp->since < now ? catchUp->since : now;
    const QDate firstDay = from.date();
    const QTime fromTime = wholeSeconds(from.time());
    const QDate endDay = today.addDays(std::max(days, 0)); // the first day not listed
    // An occurrence already due is caught up when it is still waiting in the old list, or
    // when it lies on a day the old list did not reach; any other has run.
    const auto caughtUp = [&](const QDate &date, const QTime &at, const QString &text) {
        if (date > today || (date == today && at >= nowTime))
            return true;
        return (catchUp && date >= catchUp->firstDayNotListed) || waiting.contains(EntryKey(text));
    };

    // Sort the lines into the days they name, then walk the days in order: each day's
    // occurrences are sorted by time of day, and the walk stops building texts once the list is
    // full, however many days and lines there are.
    std::vector<ReservLine> lines;
    std::array<std::vector<int>, 8> byWeekday;
    QHash<QDate, std::vector<int>> byDate;
    for (const QString &text : file->lines) {
        ReservLine r = ParseReservLine(text);
        if (r.ignored || !r.ok)
            continue; // the list check reports these
        const int idx = int(lines.size());
        if (r.weekday > 0) {
            byWeekday[r.weekday].push_back(idx);
        } else {
            if (r.date >= firstDay && r.date < endDay)
                byDate[r.date].push_back(idx);
            else
                continue;
        }
        lines.push_back(std::move(r));
    }

    struct Occurrence
    {
        int secs;
        QString text;
    };
    const qsizetype limit = qsizetype(ReservListCapacity) + 1; // one more: the pending may go
    QStringList items;
    qint64 dropped = 0;
    std::vector<Occurrence> day;
    const std::vector<int> none;
    for (QDate date = firstDay; date < endDay; date = date.addDays(1)) {
        const std::vector<int> &weekly = byWeekday[weekdayOf(date)];
        const auto dated = byDate.constFind(date);
        const std::vector<int> &once = dated == byDate.cend() ? none : *dated;
        if (items.size() >= limit) {
            dropped += qint64(weekly.size() + once.size());
            continue;
        }
        const QString dayText = dayPart(date);
        day.clear();
        for (const std::vector<int> *group : { &weekly, &once }) {
            for (const int idx : *group) {
                const ReservLine &r = lines[std::size_t(idx)];
                if (date == firstDay && r.at < fromTime)
                    continue; // past; an occurrence due this very second stays
                QString text = entryText(dayText, r.time, r.commands, r.comment, ctx.st.CommandLen);
                if (!caughtUp(date, r.at, text))
                    continue;
                day.push_back({ r.at.msecsSinceStartOfDay() / 1000, std::move(text) });
            }
        }
        std::stable_sort(day.begin(), day.end(), [](const Occurrence &a, const Occurrence &b) {
            return a.secs != b.secs ? a.secs < b.secs : a.text < b.text;
        });
        for (Occurrence &o : day) {
            if (items.size() < limit)
                items.append(std::move(o.text));
            else
                ++dropped;
        }
    }
    list.toolTip.clear();

    // An entry that is already pending is not listed again.
    if (!items.isEmpty() && EntryKey(items.first()) == PendingKey(ctx))
        items.removeFirst();
    if (items.size() > ReservListCapacity) {
        dropped += items.size() - ReservListCapacity;
        items.resize(ReservListCapacity);
    }

    if (!marked.isEmpty()) {
        for (QString &item : items) {
            if (marked.contains(EntryKey(item)))
                item.prepend(SkipMark);
        }
    }
    list.items = std::move(items);
    ctx.changed(FormPart::Reserv);

    if (dropped > 0) {
        tell(ctx,
            u"予定が多すぎるため、"_s + IntegerText(ReservListCapacity) + u" 件を超えた "_s
                + QString::number(dropped) + u" 件は予約リストに載せていません"_s);
    }
}

// ---- Pending entry and scheduler clock --------------------------------------------------------

Entry ParsePending(const QString &text)
{
    Entry e;
    QString t = text;
    e.skip = t.startsWith(SkipMark);
    if (e.skip)
        t = t.mid(2);
    const int pos = OneBased::find(t, u";"_s);
    if (pos > 0) {
        e.comment = OneBased::mid(t, pos);
        t = OneBased::left(t, pos - 1);
    }
    const Fields f = SplitFields(OneBased::trim(t), u" "_s, true, 4);
    e.date = f[1];
    e.weekday = f[2];
    e.time = f[3];
    e.command = f[4];
    return e;
}

Entry PendingEntry(const Context &ctx)
{
    const ProgramState &st = ctx.st;
    return { st.NextDate, st.NextWeekday, st.NextTime, st.NextCommand, st.NextComment,
        st.SkipNext };
}

QString PlaceholderEntry(const Context &ctx)
{
    return dayPart(ctx.clock().today().addDays(1)) + u"00:00 LISTRELOAD"_s;
}

void PendingTextChange(Context &ctx)
{
    const Entry e
        = ParsePending(ctx.form.txtNext.isEmpty() ? PlaceholderEntry(ctx) : ctx.form.txtNext);
    ProgramState &st = ctx.st;
    st.SkipNext = e.skip;
    st.NextDate = e.date;
    st.NextWeekday = e.weekday;
    st.NextTime = e.time;
    st.NextCommand = e.command;
    st.NextComment = e.comment;
    UpdateCaption(ctx);
}

QString PendingKey(const Context &ctx)
{
    return EntryKey(withoutSkipMark(ctx.form.txtNext));
}

void SetNextText(Context &ctx, const QString &text)
{
    if (text == ctx.form.txtNext)
        return;
    ctx.form.txtNext = text;
    ctx.changed(FormPart::Next);
    PendingTextChange(ctx);
}

void AdvanceNext(Context &ctx)
{
    QStringList &items = ctx.form.lstReserv.items;
    ctx.form.txtNextToolTip = items.isEmpty() ? QString() : items.first();
    if (!items.isEmpty()) {
        ctx.form.lstReserv.removeAt(0);
        ctx.changed(FormPart::Reserv);
    }
    ctx.changed(FormPart::Next);
    SetNextText(ctx, ctx.form.txtNextToolTip);
    if (ctx.form.txtNext.isEmpty())
        PendingTextChange(ctx); // an empty box set to empty raises no change
    ArmScheduler(ctx);
}

std::optional<QDateTime> PendingDue(const Context &ctx)
{
    return EntryDue(PendingEntry(ctx));
}

std::optional<QDateTime> EntryDue(const Entry &entry)
{
    const auto d = dateOf(entry.date);
    const auto t = timeOf(entry.time);
    if (!d || !t)
        return std::nullopt;
    QDateTime due(*d, *t);
    if (!due.isValid()) {
        // A time skipped by a daylight-saving change: the moment it would have been.
        due = QDateTime(*d, QTime(0, 0)).addMSecs(t->msecsSinceStartOfDay());
    }
    return due;
}

void ArmScheduler(Context &ctx)
{
    const QDateTime now = ctx.clock().now();
    const std::optional<QDateTime> due = PendingDue(ctx);
    // From local date-times, so a daylight-saving change in between counts as it is. An
    // unreadable pending entry counts as due, so the scheduler moves on from it.
    const qint64 msLeft = due ? now.msecsTo(*due) : 0;
    const double rounded = std::nearbyint(double(msLeft) / 1000.0);
    const int secs = int(std::clamp(
        rounded, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));

    const int h = int(std::floor(double(secs) / 3600.0));
    const int m = int(std::floor(double(secs % 3600) / 60.0));
    const int s = (secs % 3600) % 60;
    ctx.form.lblG_Rtime = u"Now  "_s + formatTime(now.time()) + u"\r\nLast "_s + twoDigits(h) + u':'
        + twoDigits(m) + u':' + twoDigits(s);
    ctx.changed(FormPart::Countdown);

    ctx.Timer1().stop();
    ctx.Timer1().setInterval(0);
    int interval = IdleIntervalMs;
    if (secs <= 60) {
        ctx.st.TimerState = SchedulerState::Reserv;
        // The exact milliseconds to the due moment, so the entry never runs before its second.
        interval = msLeft > 0 ? int(msLeft) : OverdueIntervalMs;
    } else {
        ctx.st.TimerState = SchedulerState::Idle;
    }
    ctx.Timer1().setInterval(interval);
    ctx.Timer1().start();
}

void CheckDayChange(Context &ctx, const QDateTime &since)
{
    const QDate today = ctx.clock().today();
    if (ctx.st.Today < today) {
        const CatchUp catchUp { since.isValid() ? since : ctx.clock().now(),
            ctx.st.Today.addDays(std::max(ctx.st.DispDays, 0)) };
        ctx.st.Today = today;
        BuildReservList(ctx, ctx.form.txtReserv, catchUp);
    }
}

void ShowRunningCountdown(Context &ctx)
{
    ctx.form.lblG_Rtime
        = u"Now  "_s + formatTime(ctx.clock().now().time()) + u"\r\nLast **:**:**"_s;
    ctx.changed(FormPart::Countdown);
}
