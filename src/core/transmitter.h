#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ravivar {

// Which kind of transmitter the link drives: the serial unit, lircd (where it listens and which
// of its buttons stand for the program's codes), or the kernel's IR device (its path and the
// protocol and scancode of each code). Read with the other settings ([OPTION2] and [LIRC]).
enum class TransmitterKind { Serial, Lirc, Kernel };

// One button of lircd: a remote of its configuration and a button of that remote.
struct LircButton
{
    QString remote;
    QString button;
};

// One code for the kernel's IR device: a protocol as its number in the kernel's enum rc_proto,
// and the scancode, as ir-ctl -S takes them ("nec:0x0412").
struct KernelCode
{
    quint16 protocol = 0;
    quint64 scancode = 0;
    QString text; // as the map writes it, for messages
};

// One line of the map: channel and code (code empty: any code, the button a pattern in which
// "%d" stands for the code) to a button of lircd, or to a code of the kernel's device (code
// empty: its text a pattern in which one %d, %x or %X, with a width such as %02x, stands for
// the code).
struct LircMapping
{
    QString channel;
    QString code;
    LircButton to;
    std::optional<KernelCode> kernel; // set: a line for the kernel's device, to is empty
};

struct TransmitterSettings
{
    TransmitterKind kind = TransmitterKind::Serial;
    QString socket = defaultLircSocket();
    QString address; // host:port; when set, TCP instead of the socket
    QString device = defaultIrDevice(); // the kernel's IR device
    QList<LircMapping> map;

    static constexpr QStringView DefaultLircSocket = u"/run/lirc/lircd";
    static constexpr QStringView DefaultIrDevice = u"/dev/lirc0";
    static QString defaultLircSocket() { return DefaultLircSocket.toString(); }
    static QString defaultIrDevice() { return DefaultIrDevice.toString(); }
    bool lirc() const { return kind == TransmitterKind::Lirc; }
    bool kernel() const { return kind == TransmitterKind::Kernel; }
    // Whether a code leaves only through a line of the map (lircd, the kernel's device).
    bool mapsCodes() const { return kind != TransmitterKind::Serial; }
    // The button a code leaves through: an exact line first, then a pattern for its channel.
    // channel and code as the unit would receive them ("1", "12").
    std::optional<LircButton> buttonFor(const QString &channel, const QString &code) const;
    // The same for the kernel's device.
    std::optional<KernelCode> kernelCodeFor(const QString &channel, const QString &code) const;
    // Whether the kind's map has a line for the code (always, for the serial unit).
    bool codeMapped(const QString &channel, const QString &code) const;
    // The remotes the map names, in map order, each once.
    QStringList remotes() const;
};

// The settings tab's one field for where the transmitter is: lircd's address when set, else its
// socket; the kernel's device; nothing for the serial unit (its device is the port's).
QString transmitterTargetText(const TransmitterSettings &tx, TransmitterKind kind);
// tx with the kind and the field's text as chosen there: for lircd a path is the socket (the
// address then cleared), anything else the address.
TransmitterSettings chosenTransmitter(
    TransmitterSettings tx, TransmitterKind kind, const QString &target);

// One map line as the settings hold it: key "1,12" or "1,*", value "remote button" (lircd) or
// "protocol:scancode" (the kernel's device, key "1,12" alone). nullopt when it cannot be read.
std::optional<LircMapping> parseLircMapping(const QString &key, const QString &value);
// "nec:0x0412" as a code of the kernel's device; nullopt for an unknown protocol or a scancode
// that is not a number of at most 32 bits.
std::optional<KernelCode> parseKernelCode(const QString &value);
// The text of a code that has no button: "コード 1,12 の送信先がありません".
QString unmappedCodeText(const QString &channel, const QString &code);

} // namespace ravivar
