#pragma once

#include "execution/owners.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace ravivar {

class Context;

// Checks reservation lines as the list check does (the same dry run against the macros), in a
// context of its own: a running program's state, port and schedule are never touched, whether
// an entry runs or not.
class LineChecker
{
public:
    // iniPath: the settings file that names the macro file (the running program's).
    explicit LineChecker(const QString &iniPath);
    ~LineChecker();
    LineChecker(const LineChecker &) = delete;
    LineChecker &operator=(const LineChecker &) = delete;

    // The reservation and macro files the settings name.
    QString reservPath() const;
    QString macroPath() const;
    // Why the macro file could not be read, or empty.
    const QString &problem() const { return m_problem; }
    // The names of the macros, in file order, for completion.
    QStringList macroNames() const;
    // nullopt when the line is clean, else its block as the error file holds it.
    std::optional<QString> check(const QString &line);

private:
    QString m_problem;
    // Its own, with no one to ask: the settings and macros the lines are checked against.
    std::unique_ptr<Context> m_ctx;
    Owners m_owners;
};

// The lines of a reservation file whose occurrences fall between from and to (both included):
// dated lines on those days and weekday lines on their weekdays, trimmed, in file order.
QStringList clashingLines(const QStringList &fileLines, const QDateTime &from, const QDateTime &to);

// The entries of a reservation file sorted by when they are due, read once for many questions:
// an import of thousands of programmes asks each in logarithmic time.
class ReservIndex
{
public:
    explicit ReservIndex(const QStringList &fileLines);
    // As clashingLines.
    QStringList clashing(const QDateTime &from, const QDateTime &to) const;
    // Whether the file holds this line (both trimmed).
    bool holds(const QString &line) const { return m_texts.contains(line.trimmed()); }

private:
    QStringList m_lines; // trimmed
    QSet<QString> m_texts;
    std::vector<std::pair<QDateTime, int>> m_dated; // due moment, line index
    std::array<std::vector<std::pair<int, int>>, 8> m_weekly; // weekday: second of day, index
};

} // namespace ravivar
