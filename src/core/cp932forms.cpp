#include "core/cp932forms.h"

#include "core/cp932.h"

#include <QStringList>
#include <iterator>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

struct FormPair
{
    char16_t jis;
    char16_t windows;
};

// The pairs where the JIS mapping and Microsoft's mapping of the same CP932 code differ.
constexpr FormPair FormPairs[] = {
    { u'\u301C', u'\uFF5E' }, // WAVE DASH → FULLWIDTH TILDE (0x8160)
    { u'\u2212', u'\uFF0D' }, // MINUS SIGN → FULLWIDTH HYPHEN-MINUS (0x817C)
    { u'\u2016', u'\u2225' }, // DOUBLE VERTICAL LINE → PARALLEL TO (0x8161)
    { u'\u2014', u'\u2015' }, // EM DASH → HORIZONTAL BAR (0x815C)
    { u'\u00A2', u'\uFFE0' }, // CENT SIGN (0x8191)
    { u'\u00A3', u'\uFFE1' }, // POUND SIGN (0x8192)
    { u'\u00AC', u'\uFFE2' }, // NOT SIGN (0x81CA)
    { u'\u00A6', u'\uFFE4' }, // BROKEN BAR (0xFA55)
};

char16_t windowsForm(char16_t c)
{
    for (const FormPair &p : FormPairs) {
        if (p.jis == c)
            return p.windows;
    }
    return c;
}

} // namespace

QString cp932Form(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        c = QChar(windowsForm(c.unicode()));
    return out;
}

QString cp932Changes(const QString &text)
{
    QStringList changes;
    for (const FormPair &p : FormPairs) {
        if (text.contains(QChar(p.jis)))
            changes.append(u"「"_s + QChar(p.jis) + u"」→「"_s + QChar(p.windows) + u"」"_s);
    }
    return changes.join(u'、');
}

QString cp932Unwritable(const QString &text)
{
    const QString form = cp932Form(text);
    if (decodeCp932(encodeCp932(form)) == form)
        return {};
    // Character by character, so that the refusal names the one that has no place.
    for (qsizetype i = 0; i < form.size();) {
        const qsizetype len = (form.at(i).isHighSurrogate() && i + 1 < form.size()) ? 2 : 1;
        const QString ch = form.mid(i, len);
        if (decodeCp932(encodeCp932(ch)) != ch)
            return ch;
        i += len;
    }
    return u"?"_s; // unreachable in practice: a whole that fails has a part that fails
}

} // namespace ravivar
