#include "core/transmitter.h"

#include "core/textops.h"

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

bool digitsOnly(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// A code as the unit receives it: its number without leading zeros.
QString codeText(const QString &code)
{
    return OneBased::trim(decimalText(numberValue(code)));
}

} // namespace

std::optional<LircButton> TransmitterSettings::buttonFor(
    const QString &channel, const QString &code) const
{
    const QString wanted = codeText(code);
    for (const LircMapping &m : map) {
        if (m.channel == channel && !m.code.isEmpty() && m.code == wanted)
            return m.to;
    }
    for (const LircMapping &m : map) {
        if (m.channel == channel && m.code.isEmpty()) {
            LircButton button = m.to;
            button.button.replace(u"%d"_s, wanted);
            return button;
        }
    }
    return std::nullopt;
}

QStringList TransmitterSettings::remotes() const
{
    QStringList names;
    for (const LircMapping &m : map) {
        if (!names.contains(m.to.remote))
            names.append(m.to.remote);
    }
    return names;
}

std::optional<LircMapping> parseLircMapping(const QString &key, const QString &value)
{
    const QStringList codes = key.trimmed().split(u',');
    const QStringList target = value.simplified().split(u' ');
    if (codes.size() != 2 || target.size() != 2 || target.at(0).isEmpty())
        return std::nullopt;
    LircMapping m;
    m.channel = codes.at(0).trimmed();
    const QString code = codes.at(1).trimmed();
    if (!digitsOnly(m.channel) || m.channel.size() != 1)
        return std::nullopt;
    if (code == u"*"_s) {
        if (!target.at(1).contains(u"%d"_s))
            return std::nullopt;
    } else if (digitsOnly(code)) {
        m.code = codeText(code);
    } else {
        return std::nullopt;
    }
    m.to = { target.at(0), target.at(1) };
    return m;
}

QString unmappedCodeText(const QString &channel, const QString &code)
{
    return u"コード "_s + channel + u","_s + code + u" の送信先がありません"_s;
}

} // namespace ravivar
