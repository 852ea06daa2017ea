#include "schedule/reservline.h"

#include "core/textops.h"

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

const QString Weekdays = u"日月火水木金土"_s;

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

} // namespace

ReservLine parseReservLine(const QString &text)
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
    const Fields f = splitFields(OneBased::trim(line), u" "_s, true, 4);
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

} // namespace ravivar
