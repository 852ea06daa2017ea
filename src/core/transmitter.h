#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ravivar {

// Which kind of transmitter the link drives, and for lircd where it listens and which of its
// buttons stand for the program's codes. Read with the other settings ([OPTION2] and [LIRC]).
enum class TransmitterKind { Serial, Lirc };

// One button of lircd: a remote of its configuration and a button of that remote.
struct LircButton
{
    QString remote;
    QString button;
};

// One line of the map: channel and code (code empty: any code, the button a pattern in which
// "%d" stands for the code) to a button.
struct LircMapping
{
    QString channel;
    QString code;
    LircButton to;
};

struct TransmitterSettings
{
    TransmitterKind kind = TransmitterKind::Serial;
    QString socket = defaultLircSocket();
    QString address; // host:port; when set, TCP instead of the socket
    QList<LircMapping> map;

    static QString defaultLircSocket() { return QStringLiteral("/run/lirc/lircd"); }
    bool lirc() const { return kind == TransmitterKind::Lirc; }
    // The button a code leaves through: an exact line first, then a pattern for its channel.
    // channel and code as the unit would receive them ("1", "12").
    std::optional<LircButton> buttonFor(const QString &channel, const QString &code) const;
    // The remotes the map names, in map order, each once.
    QStringList remotes() const;
};

// One map line as the settings hold it: key "1,12" or "1,*", value "remote button". nullopt when
// it cannot be read.
std::optional<LircMapping> parseLircMapping(const QString &key, const QString &value);
// The text of a code that has no button: "コード 1,12 の送信先がありません".
QString unmappedCodeText(const QString &channel, const QString &code);

} // namespace ravivar
