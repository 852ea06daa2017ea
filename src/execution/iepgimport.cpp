/*
 * Turns programmes into reservation lines and weighs them against the reservation file that the
 * checker's settings name. recordingFrom and recordingTo give the span the lines cover, and the
 * clash search uses that span. checkRecording re-reads the file on each call, while reviewImport
 * reads it once into a ReservIndex for every programme.
 */
#include "execution/iepgimport.h"

#include "core/textfile.h"
#include "core/textops.h"
#include "execution/linecheck.h"

namespace ravivar {

using namespace Qt::StringLiterals;

QString datedReservLine(const QDateTime &at, const QString &commands, const QString &comment)
{
    // Hours with two figures: the upcoming list sorts its times as text.
    QString line = at.toString(u"yyyy/MM/dd HH:mm"_s) + u' ' + commands;
    if (!comment.isEmpty())
        line += u" ;"_s + comment;
    return line;
}

QDateTime recordingFrom(const Programme &programme, const IepgSettings &settings)
{
    // Margins are in minutes and are widened to qint64 before the multiply. A start of 21:00 with
    // StartMargin 2 gives 20:58.
    return programme.start.addSecs(-60 * qint64(settings.startMargin));
}

QDateTime recordingTo(const Programme &programme, const IepgSettings &settings)
{
    // Without a stop line the span ends at the programme's end. With one, EndMargin 1 turns an end
    // of 21:54 into 21:55.
    return settings.stopLine ? programme.end.addSecs(60 * qint64(settings.endMargin))
                             : programme.end;
}

QStringList recordingLines(
    const Programme &programme, const IepgSettings &settings, const QString &stationMacro)
{
    const QString station = stationMacro.trimmed();
    // With station macro "CH1" and recording macro "REC" the start line's commands read "CH1,REC".
    // A blank macro gives "REC" alone.
    const QString record = station.isEmpty() ? settings.record : station + u',' + settings.record;
    QStringList lines { datedReservLine(
        recordingFrom(programme, settings), record, programme.title) };
    if (settings.stopLine)
        lines.append(
            datedReservLine(recordingTo(programme, settings), settings.stop, programme.title));
    return lines;
}

RecordingCheck checkRecording(LineChecker &checker, const Programme &programme,
    const IepgSettings &settings, const QString &stationMacro)
{
    RecordingCheck result;
    result.lines = recordingLines(programme, settings, stationMacro);
    for (const QString &line : std::as_const(result.lines)) {
        if (const std::optional<QString> error = checker.check(line))
            result.errors.append(*error);
    }
    // A missing or unreadable reservation file gives no clashes rather than an error.
    if (const std::optional<TextFile> file = readTextFile(checker.reservPath()))
        result.clashes = clashingLines(
            file->lines, recordingFrom(programme, settings), recordingTo(programme, settings));
    return result;
}

ImportReview reviewImport(LineChecker &checker, const QList<Programme> &programmes,
    const IepgSettings &settings, const QHash<QString, QString> &stationMacros)
{
    ImportReview review;
    const std::optional<TextFile> file = readTextFile(checker.reservPath());
    // An unreadable file counts as empty, so every line is new and none clashes.
    const ReservIndex index(file ? file->lines : QStringList());
    QSet<QString> added;
    QSet<QString> present;
    QSet<QString> clashes;
    for (const Programme &p : programmes) {
        const QStringList lines = recordingLines(p, settings, stationMacros.value(p.station));
        for (const QString &line : lines) {
            // Lines the file already holds go to present once each and are neither checked nor
            // added.
            if (index.holds(line)) {
                if (!present.contains(line)) {
                    present.insert(line);
                    review.present.append(line);
                }
                continue;
            }
            // Two programmes can yield the same line, so only its first appearance is added and
            // checked.
            if (added.contains(line))
                continue;
            added.insert(line);
            review.lines.append(line);
            if (const std::optional<QString> error = checker.check(line))
                review.errors.append(*error);
        }
        for (const QString &clash :
            index.clashing(recordingFrom(p, settings), recordingTo(p, settings))) {
            // A programme's own lines never count as clashes with it, whether the file holds them
            // or not.
            if (!lines.contains(clash) && !clashes.contains(clash)) {
                clashes.insert(clash);
                review.clashes.append(clash);
            }
        }
    }
    return review;
}

QString programmeTimeText(const Programme &programme)
{
    const auto mark = [](const QDate &d) {
        // weekdayOf's value, less one, indexes the seven weekday characters.
        return u"("_s + QString(u"日月火水木金土"_s.at(weekdayOf(d) - 1)) + u")"_s;
    };
    QString text = programme.start.toString(u"yyyy/MM/dd"_s) + mark(programme.start.date()) + u' '
        + programme.start.toString(u"H:mm"_s) + u"–"_s;
    // The end's date and weekday show only when the programme ends on a later day than it starts.
    if (programme.end.date() != programme.start.date())
        text += programme.end.toString(u"MM/dd"_s) + mark(programme.end.date()) + u' ';
    return text + programme.end.toString(u"H:mm"_s);
}

} // namespace ravivar
