#pragma once

#include "execution/command.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace ravivar {

class Context;

// The macro lines of the macro file in use and the lookups in them.
class MacroBook : public QObject
{
    Q_OBJECT

public:
    // At most this many macro lines are kept; the rest of a longer file is left out.
    static constexpr int Capacity = 1024;

    // Takes the macro lines from the lines of a macro file: empty lines and comments are left
    // out, and lines beyond the capacity. Each line's command list is read here, once.
    void setLines(const QStringList &fileLines);
    // Always Capacity lines; those after last() are empty.
    const QStringList &lines() const { return m_lines; }
    // The index of the last macro line; -1 when there is none.
    int last() const { return m_last; }
    // The index of the first line named name, else the first that begins with name; -1 when
    // none does.
    int find(const QString &name) const;
    // The commands of the macro line at index (its second field), as read when it was loaded.
    const QList<Command> &commands(int index) const { return m_commands.at(index); }

    // Empty. The program's is made once, by the composition root (makeOwners); a check of lines
    // may keep one of its own.
    explicit MacroBook(QObject *parent = nullptr);

private:
    QStringList m_lines = QStringList(Capacity);
    int m_last = 0;
    QList<QList<Command>> m_commands = QList<QList<Command>>(Capacity);
    // What find found for each name: the list check looks up the same few names thousands of
    // times against up to 1024 lines.
    mutable QHash<QString, int> m_found;
};

} // namespace ravivar
