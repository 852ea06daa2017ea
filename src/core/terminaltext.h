#pragma once

#include <QList>
#include <QString>
#include <utility>

namespace ravivar {

// Text for a terminal, where a full-width character takes two columns.

// The columns a text takes: two for a wide or full-width character, one for the rest.
int displayWidth(const QString &text);
// Each line cut to at most `columns` columns: at a blank, or between two wide characters (never
// before a closing mark such as "。" or "）"). A cut line goes on under the column where its text
// after the first run of two or more blanks began (a help text's description column), or under
// its own indentation.
QString wrapToColumns(const QString &text, int columns = 80);

// A help text's table: each name two blanks in, its description in one column after the longest
// name, wrapped to `columns`.
QString helpTable(const QList<std::pair<QString, QString>> &rows, int columns = 80);

} // namespace ravivar
