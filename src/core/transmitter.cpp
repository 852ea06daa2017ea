/*
 * Reads the settings' map lines into LircMapping values, and answers which lircd button or kernel
 * scancode sends a given channel and code. Both lookups bring the code to one form with codeText.
 * They try exact lines before the channel's pattern line. parseLircMapping tries the kernel's
 * forms first: a protocol:scancode, then a pattern checked by putting code 0 into it. Only then
 * does it read "remote button". The last functions carry the settings tab's single target field to
 * and from the socket, address or device.
 */
#include "core/transmitter.h"

#include "core/textops.h"

#include <algorithm>
#include <iterator>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// Empty text is refused, so a key such as "1," fails. Only ASCII 0–9 count, so signs, blanks and
// full-width digits are refused.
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
    // Used on map keys in parseLircMapping and on looked-up codes in buttonFor and kernelCodeFor,
    // so both sides of each comparison are in the same form.
    return OneBased::trim(decimalText(numberValue(code)));
}

// The kernel's protocol names (as ir-ctl and the rc core's sysfs files write them) and their
// numbers in enum rc_proto of <linux/lirc.h>.
struct KernelProtocol
{
    QStringView name;
    quint16 number;
};
constexpr KernelProtocol KernelProtocols[] = {
    { u"rc5", 2 },
    { u"rc5x_20", 3 },
    { u"rc5_sz", 4 },
    { u"jvc", 5 },
    { u"sony12", 6 },
    { u"sony15", 7 },
    { u"sony20", 8 },
    { u"nec", 9 },
    { u"necx", 10 },
    { u"nec32", 11 },
    { u"sanyo", 12 },
    { u"rc6_0", 15 },
    { u"rc6_6a_20", 16 },
    { u"rc6_6a_24", 17 },
    { u"rc6_6a_32", 18 },
    { u"rc6_mce", 19 },
    { u"sharp", 20 },
    { u"imon", 23 },
    { u"rcmm12", 24 },
    { u"rcmm24", 25 },
    { u"rcmm32", 26 },
    { u"xbox_dvd", 27 },
};

// The code put into a pattern of the kernel's device ("nec:0x04%02x" and 18 give "nec:0x0412"):
// one conversion, %d, %x or %X, with a width of one digit that a 0 may lead. nullopt when the
// pattern holds none or more than one.
std::optional<QString> expandKernelPattern(const QString &pattern, quint64 code)
{
    // Exactly one percent sign is allowed: a second one, even a literal %%, makes the pattern
    // unreadable.
    const qsizetype at = pattern.indexOf(u'%');
    if (at < 0 || pattern.indexOf(u'%', at + 1) >= 0)
        return std::nullopt;
    qsizetype i = at + 1;
    const bool zeros = i < pattern.size() && pattern.at(i) == u'0';
    if (zeros)
        ++i;
    // At most one digit of width follows the optional 0. In "%012x", '0' sets zeros, '1' sets
    // width 1, and '2' is then taken as the conversion and refused.
    int width = 0;
    if (i < pattern.size() && pattern.at(i) >= u'1' && pattern.at(i) <= u'9')
        width = pattern.at(i++).digitValue();
    if (i >= pattern.size())
        return std::nullopt;
    const QChar conversion = pattern.at(i);
    QString number;
    if (conversion == u'd')
        number = QString::number(code);
    else if (conversion == u'x')
        number = QString::number(code, 16);
    else if (conversion == u'X')
        number = QString::number(code, 16).toUpper();
    else
        return std::nullopt;
    // rightJustified pads but never cuts: "%02x" with 0x112 gives "112", and width 0 leaves the
    // number as it is.
    number = number.rightJustified(width, zeros ? u'0' : u' ');
    return pattern.left(at) + number + pattern.mid(i + 1);
}

} // namespace

std::optional<LircButton> TransmitterSettings::buttonFor(
    const QString &channel, const QString &code) const
{
    const QString wanted = codeText(code);
    // Kernel lines and pattern lines (empty code) are skipped here, so an exact line wins over a
    // pattern wherever it stands in the map.
    for (const LircMapping &m : map) {
        if (m.channel == channel && !m.kernel && !m.code.isEmpty() && m.code == wanted)
            return m.to;
    }
    // Only the first pattern line of the channel is used, and every "%d" in its button becomes the
    // code: "KEY_%d" with code 12 gives "KEY_12".
    for (const LircMapping &m : map) {
        if (m.channel == channel && !m.kernel && m.code.isEmpty()) {
            LircButton button = m.to;
            button.button.replace(u"%d"_s, wanted);
            return button;
        }
    }
    return std::nullopt;
}

std::optional<KernelCode> TransmitterSettings::kernelCodeFor(
    const QString &channel, const QString &code) const
{
    const QString wanted = codeText(code);
    for (const LircMapping &m : map) {
        if (m.kernel && m.channel == channel && !m.code.isEmpty() && m.code == wanted)
            return m.kernel;
    }
    // A pattern that cannot take the code is passed over. Once one expands, its parse is the
    // answer, even when that parse fails (a scancode over 32 bits, say).
    for (const LircMapping &m : map) {
        if (!m.kernel || m.channel != channel || !m.code.isEmpty())
            continue;
        if (const std::optional<QString> text
            = expandKernelPattern(m.kernel->text, wanted.toULongLong()))
            return parseKernelCode(*text);
    }
    return std::nullopt;
}

bool TransmitterSettings::codeMapped(const QString &channel, const QString &code) const
{
    switch (kind) {
    case TransmitterKind::Serial:
        // The serial unit sends any code itself, so every code counts as mapped.
        return true;
    case TransmitterKind::Lirc:
        return buttonFor(channel, code).has_value();
    case TransmitterKind::Kernel:
        return kernelCodeFor(channel, code).has_value();
    }
    return false;
}

QStringList TransmitterSettings::remotes() const
{
    QStringList names;
    for (const LircMapping &m : map) {
        // Kernel lines carry an empty remote and are left out. Names keep the order of their first
        // line.
        if (!m.kernel && !names.contains(m.to.remote))
            names.append(m.to.remote);
    }
    return names;
}

std::optional<KernelCode> parseKernelCode(const QString &value)
{
    const QString text = value.trimmed();
    const qsizetype colon = text.indexOf(u':');
    // colon <= 0 covers both no colon and nothing before it.
    if (colon <= 0)
        return std::nullopt;
    const QString name = text.left(colon).trimmed();
    const QString number = text.mid(colon + 1).trimmed();
    const auto protocol = std::find_if(
        std::begin(KernelProtocols), std::end(KernelProtocols), [&name](const KernelProtocol &p) {
            // Protocol names match ignoring case, so "NEC:18" reads as nec.
            return name.compare(p.name, Qt::CaseInsensitive) == 0;
        });
    if (protocol == std::end(KernelProtocols))
        return std::nullopt;
    // A 0x or 0X prefix chooses base 16; without it, only decimal digits pass.
    const bool hex = number.startsWith(u"0x"_s, Qt::CaseInsensitive);
    const QString digits = hex ? number.mid(2) : number;
    // Each character is checked against the chosen base before conversion, so a sign or an inner
    // blank is refused. The 16-digit cap keeps the text within 64 bits.
    const bool plain = !digits.isEmpty() && digits.size() <= 16
        && std::all_of(digits.begin(), digits.end(), [hex](QChar c) {
               return (c >= u'0' && c <= u'9')
                   || (hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
           });
    bool ok = false;
    const qulonglong scancode = plain ? digits.toULongLong(&ok, hex ? 16 : 10) : 0;
    // The scancode must fit 32 bits: "nec:0xffffffff" is read, "nec:0x100000000" is refused.
    if (!ok || scancode > 0xffffffffULL)
        return std::nullopt;
    // text joins the table's lower-case name with the number as written: "NEC:0X0412" becomes
    // "nec:0X0412".
    return KernelCode { protocol->number, scancode, protocol->name.toString() + u':' + number };
}

std::optional<LircMapping> parseLircMapping(const QString &key, const QString &value)
{
    // The key needs exactly two comma-separated parts, and the channel must be a single digit.
    const QStringList codes = key.trimmed().split(u',');
    if (codes.size() != 2)
        return std::nullopt;
    LircMapping m;
    m.channel = codes.at(0).trimmed();
    const QString code = codes.at(1).trimmed();
    if (!digitsOnly(m.channel) || m.channel.size() != 1)
        return std::nullopt;
    // The assignment in the condition makes a kernel line of any value that reads as
    // protocol:scancode. Its code must then be plain digits, not "*".
    if ((m.kernel = parseKernelCode(value))) {
        if (!digitsOnly(code))
            return std::nullopt;
        m.code = codeText(code);
        return m;
    }
    // A pattern of the kernel's device: read when code 0 put into it gives a code.
    if (code == u"*"_s && value.contains(u':')) {
        // The pattern is checked with 0: "nec:0x04%02x" gives "nec:0x0400", which parses. The line
        // then keeps that protocol and the untouched pattern as its text.
        const std::optional<QString> zero = expandKernelPattern(value.trimmed(), 0);
        if (const std::optional<KernelCode> first = zero ? parseKernelCode(*zero) : std::nullopt) {
            m.kernel = KernelCode { first->protocol, 0, value.trimmed() };
            return m;
        }
    }
    // simplified collapses runs of blanks, so "tv   KEY_1" gives two words; any other count is
    // refused.
    const QStringList target = value.simplified().split(u' ');
    if (target.size() != 2 || target.at(0).isEmpty())
        return std::nullopt;
    // A "*" line for lircd needs %d in its button. Its code stays empty, which is what marks it as
    // the pattern line in buttonFor.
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

QString transmitterTargetText(const TransmitterSettings &tx, TransmitterKind kind)
{
    switch (kind) {
    case TransmitterKind::Lirc:
        // An address of blanks only counts as unset, so the socket is shown.
        return tx.address.trimmed().isEmpty() ? tx.socket : tx.address;
    case TransmitterKind::Kernel:
        return tx.device;
    case TransmitterKind::Serial:
        break;
    }
    return {};
}

TransmitterSettings chosenTransmitter(
    TransmitterSettings tx, TransmitterKind kind, const QString &target)
{
    tx.kind = kind;
    const QString text = target.trimmed();
    // An empty field leaves the stored target unchanged. A path goes to the socket and clears the
    // address, because a set address would otherwise still be what the tab shows and uses.
    if (kind == TransmitterKind::Lirc && !text.isEmpty()) {
        if (text.startsWith(u'/')) {
            tx.socket = text;
            tx.address.clear();
        } else {
            tx.address = text;
        }
    } else if (kind == TransmitterKind::Kernel && !text.isEmpty()) {
        tx.device = text;
    }
    return tx;
}

QString unmappedCodeText(const QString &channel, const QString &code)
{
    return u"コード "_s + channel + u","_s + code + u" の送信先がありません"_s;
}

} // namespace ravivar
