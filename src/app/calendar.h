#pragma once

#include <QDateTime>
#include <QString>

namespace ravivar {

class Scheduler;

// The upcoming list (the pending entry first, then the list's items) as an iCalendar file: one
// event a minute long for each occurrence, at its local time (floating: a calendar shows it at
// that time of day wherever it is), the entry's comment as its summary and its commands in the
// description; an entry marked to be skipped is cancelled. Lines end with CRLF and are folded at
// 75 bytes. stamp: the moment the file is made.
QString upcomingCalendar(const Scheduler &sch, const QDateTime &stamp);

} // namespace ravivar
