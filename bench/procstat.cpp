/*
 * Reads the CPU time a process has used from its Linux /proc stat line: user plus system clock
 * ticks, divided by the ticks per second.
 */
#include "procstat.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <unistd.h>

using namespace Qt::StringLiterals;

double cpuSeconds(qint64 pid)
{
    QFile f(u"/proc/%1/stat"_s.arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The name in parentheses may hold spaces or ')', so the fields are split from two bytes past
    // the last ')', which skips the ") " that closes it.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // after the name: state(0) … utime(11) stime(12)
    return (fields.value(11).toDouble() + fields.value(12).toDouble())
        / double(sysconf(_SC_CLK_TCK));
}
