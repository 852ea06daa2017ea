#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace ravivar {

// The journal beside the settings file: one line per event, kept across starts, so what the
// program did (or could not do) can be read after it has ended. Each line is the local time to
// the millisecond, then the event's fields, all separated by tabs; UTF-8 with CRLF. At
// RotateBytes the file is renamed to <name>.1 (replacing the older one) and begun anew.
class Journal
{
public:
    static constexpr qint64 RotateBytes = 1024 * 1024;
    static constexpr int StampLength = 23; // "yyyy/MM/dd HH:mm:ss.zzz"

    // The journal of the settings file at iniPath: RAVIVAR.LOG in its folder.
    static QString pathBeside(const QString &iniPath);
    // A text as one field: backslash, tab, carriage return, line feed and other control
    // characters written as escapes (\\, \t, \r, \n, \xHH).
    static QString field(const QString &text);
    static QString stamp(const QDateTime &at);

    QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }

    // Appends one line and flushes it to the system; false (with the reason) when it cannot be
    // written. Fields are written as given: escape free texts with field().
    bool append(const QDateTime &at, const QStringList &fields, QString *error = nullptr);

    // The moment of the last line that carries one, in the journal or else its older file.
    std::optional<QDateTime> lastMoment() const;
    // That line's moment and its event (the field after the moment).
    struct Line
    {
        QDateTime at;
        QString event;
    };
    std::optional<Line> lastLine() const;
    // The last line whose event is one of events, in the journal or else its older file.
    std::optional<Line> lastLineOf(const QStringList &events) const;

private:
    bool rotateIfFull(QString *error);
    QString m_path;
};

} // namespace ravivar
