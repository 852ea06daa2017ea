/*
 * Lays out text for a fixed-width terminal where East Asian wide characters take two columns.
 * width drives both displayWidth and the wrapping. wrapToColumns works on each line as UCS-4 code
 * points, chooses break points next to blanks and wide characters while keeping Japanese
 * punctuation with its neighbour, and indents continuation pieces at the column that hangingIndent
 * finds. helpTable lays out its rows so that this column falls where the descriptions start.
 */
#include "core/terminaltext.h"

#include <QStringList>

#include <algorithm>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

using Chars = QList<uint>; // what QString::toUcs4 gives

bool isWide(char32_t c)
{
    // The East Asian wide and full-width ranges a Japanese text uses.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E)
        || (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF)
        || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF)
        || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
        || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

int width(char32_t c)
{
    return isWide(c) ? 2 : 1;
}

// Marks a line never begins with.
bool closing(char32_t c)
{
    static const QString marks
        = u"。、，．）」』】〕・ー！？：；ぁぃぅぇぉっゃゅょァィゥェォッャュョ)]},.:;!?"_s;
    // A QChar holds one UTF-16 unit, so only BMP code points can be looked up, and every mark in
    // the list is in the BMP.
    return c < 0x10000 && marks.contains(QChar(char16_t(c)));
}

// Marks a line never ends with.
bool opening(char32_t c)
{
    return c == U'（' || c == U'「' || c == U'『' || c == U'【' || c == U'〔' || c == U'('
        || c == U'[';
}

// Where a cut line goes on: after the first run of two or more blanks that follows text, else
// under the line's own indentation.
int hangingIndent(const Chars &line)
{
    qsizetype i = 0;
    while (i < line.size() && line.at(i) == U' ')
        ++i;
    const qsizetype own = i;
    for (; i + 1 < line.size(); ++i) {
        if (line.at(i) == U' ' && line.at(i + 1) == U' ') {
            qsizetype j = i;
            while (j < line.size() && line.at(j) == U' ')
                ++j;
            int columns = 0;
            for (qsizetype k = 0; k < j; ++k)
                columns += width(line.at(k));
            // For example, "  -v  verbose" has its own indentation of 2. The first double blank
            // sits at indices 4 and 5, j stops at 6, and the columns before j add up to 6, so
            // continuation lines start at column 6. Blanks that run to the end of the line give
            // the line's own indentation instead.
            return j < line.size() ? columns : int(own);
        }
    }
    return int(own);
}

QString fromUcs4(const Chars &chars, qsizetype from, qsizetype to)
{
    QString text;
    for (qsizetype i = from; i < to; ++i)
        text += QString::fromUcs4(reinterpret_cast<const char32_t *>(&chars.at(i)), 1);
    return text;
}

} // namespace

int displayWidth(const QString &text)
{
    int columns = 0;
    for (const uint c : text.toUcs4())
        columns += width(c);
    return columns;
}

QString wrapToColumns(const QString &text, int columns)
{
    QStringList out;
    for (const QString &whole : text.split(u'\n')) {
        const Chars line = whole.toUcs4();
        if (displayWidth(whole) <= columns) {
            out += whole;
            continue;
        }
        // The indent is capped at half the width so that every continuation piece keeps room for
        // text. For example, a hanging column of 50 in 80 columns becomes 40.
        const int indent = std::min(hangingIndent(line), columns / 2);
        qsizetype start = 0;
        int lead = 0; // the indentation of the piece being cut
        while (start < line.size()) {
            int used = lead;
            qsizetype end = start;
            qsizetype cut = -1; // the last place the piece may end
            // Takes characters while they fit after the lead. cut remembers the last allowed
            // break, which lies next to a blank or a wide character but never before a closing
            // mark or after an opening one.
            while (end < line.size() && used + width(line.at(end)) <= columns) {
                used += width(line.at(end));
                ++end;
                if (end < line.size()) {
                    const char32_t before = line.at(end - 1);
                    const char32_t after = line.at(end);
                    if ((after == U' ' || before == U' ' || isWide(before) || isWide(after))
                        && !closing(after) && !opening(before))
                        cut = end;
                }
            }
            if (end >= line.size()) {
                out += QString(lead, u' ') + fromUcs4(line, start, end);
                break;
            }
            if (cut <= start)
                cut = end; // a word longer than the line: cut where it must
            QString piece = fromUcs4(line, start, cut);
            // Blanks at a break belong to neither piece. They are chopped from this piece's end
            // here and skipped at the next piece's start below.
            while (piece.endsWith(u' '))
                piece.chop(1);
            out += QString(lead, u' ') + piece;
            start = cut;
            while (start < line.size() && line.at(start) == U' ')
                ++start;
            lead = indent;
        }
    }
    return out.join(u'\n');
}

QString helpTable(const QList<std::pair<QString, QString>> &rows, int columns)
{
    int nameWidth = 0;
    for (const auto &[name, description] : rows)
        nameWidth = std::max(nameWidth, displayWidth(name));
    QStringList lines;
    for (const auto &[name, description] : rows) {
        lines += wrapToColumns(
            u"  "_s + name + QString(nameWidth - displayWidth(name) + 2, u' ') + description,
            columns);
    }
    return lines.join(u'\n');
}

} // namespace ravivar
