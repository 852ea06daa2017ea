// ravivar-unitsim: a stand-in for the infrared transmitter unit, so the timer can be tried and
// tested without hardware.
#include "core/terminaltext.h"
#include "unitsim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace ravivar;

using namespace Qt::StringLiterals;

namespace {

// Both ends of a socket pair: the signal handler writes into signalPipe[1], and a notifier on
// signalPipe[0] turns that into a quit on the event loop; both stay -1 if socketpair fails.
int signalPipe[2] = { -1, -1 };

// Does nothing but write(), which is allowed in a signal handler; the byte's value is unused, only
// the readability of signalPipe[0] matters.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

// One stdout stream for help, version and every say(), made on first use so all output goes
// through the same buffer.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// Control characters shown the way a reader of a serial trace expects them.
QString visible(const QByteArray &bytes)
{
    QString s;
    for (const char c : bytes) {
        // Control bytes other than CR and LF appear as two lowercase hex digits, so "/c\r" shows
        // as /c<CR> and 0x1B as <1b>; bytes from 0x80 up print as Latin-1 characters.
        if (c == '\r')
            s += u"<CR>"_s;
        else if (c == '\n')
            s += u"<LF>"_s;
        else if (static_cast<unsigned char>(c) < 0x20)
            s += u"<%1>"_s.arg(int(static_cast<unsigned char>(c)), 2, 16, QChar(u'0'));
        else
            s += QChar::fromLatin1(c);
    }
    return s;
}

// Local wall-clock time to the millisecond, put in front of each traced event.
QString stamp()
{
    return QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s);
}

// Qt::endl flushes, so each line appears at once even when stdout is a pipe.
void say(const QString &line)
{
    out() << line << Qt::endl;
}

// An empty stray text still means a stray (a lone line break), so it must not come back null.
QByteArray strayText(const QString &text)
{
    // A null result would read to setStrayLine() as no stray line at all; the empty non-null array
    // is written instead as a lone CR LF.
    const QByteArray bytes = text.toLocal8Bit();
    return bytes.isNull() ? QByteArray("") : bytes;
}

// The commands read from standard input, as the help and the "help" command list them.
const QList<std::pair<QString, QString>> commandRows = {
    { u"silent on|off"_s, u"\"/c\" に答えるのをやめる、または再開する"_s },
    { u"delay MS"_s, u"MS ミリ秒遅れて答える（0: すぐに）"_s },
    { u"pieces on|off"_s, u"\"Ok\"、CR、LF を 3 回に分けて書く"_s },
    { u"stray TEXT|off"_s, u"答えの前に行 TEXT を置く"_s },
    { u"ignore N"_s, u"次の N 回の確認に答えない"_s },
    { u"unplug"_s, u"送信機が抜かれる: pty を閉じ、リンクを消す"_s },
    { u"plug"_s, u"送信機が戻る: 同じリンクの先に新しい pty"_s },
    { u"say TEXT"_s, u"TEXT と CR LF をプログラムへ送る"_s },
    { u"help"_s, u"この一覧"_s },
    { u"quit"_s, u"終わる"_s },
};

// Both --help and the help command print this text, built from the same commandRows.
QString commandHelp()
{
    return u"コマンド（動作中に標準入力から入力します）:\n"_s + helpTable(commandRows);
}

// The first word, lowercased, is the command; every later word, with the spacing between them
// kept, is its argument.
void command(UnitSim &sim, const QString &line)
{
    const QString cmd = line.section(u' ', 0, 0, QString::SectionSkipEmpty).toLower();
    const QString arg = line.section(u' ', 1, -1, QString::SectionSkipEmpty);
    // Any argument other than "off", in any case, counts as on, even none: "silent" alone turns
    // silence on, while "stray off" clears the stray line.
    const bool on = arg.compare(u"off"_s, Qt::CaseInsensitive) != 0;
    // Blank lines, such as the empty piece after a trailing newline, do nothing and print no "ok".
    if (cmd.isEmpty())
        return;
    if (cmd == u"silent"_s) {
        sim.setSilent(on);
    } else if (cmd == u"delay"_s) {
        // toInt() gives 0 for a missing or non-numeric argument, so "delay" alone answers at once
        // and "ignore" alone ignores none.
        sim.setAnswerDelay(arg.toInt());
    } else if (cmd == u"pieces"_s) {
        sim.setPieces(on);
    } else if (cmd == u"stray"_s) {
        // A default-constructed QByteArray is null, which the unit reads as no stray line.
        sim.setStrayLine(on ? strayText(arg) : QByteArray());
    } else if (cmd == u"ignore"_s) {
        sim.setIgnoreChecks(arg.toInt());
    } else if (cmd == u"unplug"_s) {
        sim.unplug();
    } else if (cmd == u"plug"_s) {
        // plugIn() returns true at once when the unit is already present.
        if (!sim.plugIn())
            say(u"cannot open a pty: "_s + sim.errorString());
    } else if (cmd == u"say"_s) {
        // The argument goes out in the local 8-bit encoding with CR LF added, so "say" alone sends
        // a lone line break.
        sim.write(arg.toLocal8Bit() + "\r\n");
    } else if (cmd == u"quit"_s || cmd == u"exit"_s) {
        // Returns before the "ok" below; once the loop ends, main() calls stop(), which removes
        // the link.
        QCoreApplication::quit();
        return;
    } else {
        // Unknown commands and help both print the list and neither prints "ok".
        if (cmd != u"help"_s)
            say(u"unknown command: "_s + cmd);
        say(commandHelp());
        return;
    }
    // Printed only after a recognized command that changed or did something.
    say(u"ok"_s);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"ravivar-unitsim"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(RAVIVAR_VERSION));

    // Help and version are plain options handled below, so the help text can carry the command
    // list as well.
    QCommandLineParser parser;
    const QString description
        = u"疑似端末（pty）の上の模擬赤外線送信機です。送信機なしで ravivar を"
          "試し、テストするために使います。\n\n"
          "pty を開いて待ち受けるデバイスのパスを表示し、受け取ったテキストを時刻付きで 1 "
          "行ずつ表示し、"
          "接続確認 \"/c\" に \"Ok\" CR LF で答えます。RAVIVAR.INI でタイマーをここに向けます:\n\n"
          "  [PORTS]\n  COM1=/tmp/ravivar-com1\n\n"
          "そして --link /tmp/ravivar-com1 を付けて起動します（リンクは模擬送信機を起動し直しても"
          "変わりません。pty の /dev/pts/N の名前は変わることがあります）。"_s;
    const QCommandLineOption helpOpt({ u"h"_s, u"help"_s }, u"この説明を表示して終わります。"_s);
    const QCommandLineOption versionOpt({ u"v"_s, u"version"_s }, u"版を表示して終わります。"_s);
    const QCommandLineOption linkOpt(u"link"_s,
        u"<path> に pty へのシンボリックリンクを置きます（あれば置き換え、終了時に消します）。"_s,
        u"path"_s);
    const QCommandLineOption silentOpt(u"silent"_s, u"確認に答えません。"_s);
    const QCommandLineOption delayOpt(
        u"delay"_s, u"確認に <ms> ミリ秒遅れて答えます。"_s, u"ms"_s, u"0"_s);
    const QCommandLineOption piecesOpt(u"pieces"_s, u"\"Ok\"、CR、LF を 3 回に分けて書きます。"_s);
    const QCommandLineOption gapOpt(
        u"piece-gap"_s, u"分けて書く間隔（ミリ秒、既定 20）。"_s, u"ms"_s, u"20"_s);
    const QCommandLineOption strayOpt(
        u"stray"_s, u"答えの前に行 <text>（CR LF）を置きます。"_s, u"text"_s);
    const QCommandLineOption ignoreOpt(
        u"ignore"_s, u"最初の <n> 回の確認に答えません。"_s, u"n"_s, u"0"_s);
    const QCommandLineOption quietOpt(u"no-commands"_s, u"標準入力からコマンドを読みません。"_s);
    parser.addOptions({ helpOpt, versionOpt, linkOpt, silentOpt, delayOpt, piecesOpt, gapOpt,
        strayOpt, ignoreOpt, quietOpt });
    // process() ends the program with a message on an unknown option or a missing value.
    parser.process(app);
    if (parser.isSet(helpOpt)) {
        // row() makes one help line; delayOpt gives "--delay <ms>" and helpOpt gives "-h, --help".
        auto row = [](const QCommandLineOption &o) {
            QStringList names;
            for (const QString &name : o.names())
                names += (name.size() == 1 ? u"-"_s : u"--"_s) + name;
            const QString value
                = o.valueName().isEmpty() ? QString() : u" <"_s + o.valueName() + u'>';
            return std::pair { names.join(u", "_s) + value, o.description() };
        };
        out() << u"使い方: ravivar-unitsim [オプション]\n"_s << wrapToColumns(description)
              << u"\n\nオプション:\n"_s
              << helpTable({ row(helpOpt), row(versionOpt), row(linkOpt), row(silentOpt),
                     row(delayOpt), row(piecesOpt), row(gapOpt), row(strayOpt), row(ignoreOpt),
                     row(quietOpt) })
              << u"\n\n"_s << commandHelp() << Qt::endl;
        return 0;
    }
    if (parser.isSet(versionOpt)) {
        out() << u"ravivar-unitsim "_s << QCoreApplication::applicationVersion() << Qt::endl;
        return 0;
    }

    // All answer settings are applied before start(), so the very first check already obeys them;
    // delay and ignore default to "0" and the gap to "20".
    UnitSim sim;
    sim.setSilent(parser.isSet(silentOpt));
    sim.setAnswerDelay(parser.value(delayOpt).toInt());
    sim.setPieces(parser.isSet(piecesOpt), parser.value(gapOpt).toInt());
    if (parser.isSet(strayOpt))
        sim.setStrayLine(strayText(parser.value(strayOpt)));
    sim.setIgnoreChecks(parser.value(ignoreOpt).toInt());

    // An empty --link value means no link is kept.
    if (!sim.start(parser.value(linkOpt))) {
        std::fprintf(
            stderr, "ravivar-unitsim: cannot open a pty: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    // start() can succeed while updateLink() left an error behind, so it is reported as a warning
    // and the simulator keeps running.
    if (!sim.errorString().isEmpty())
        std::fprintf(stderr, "ravivar-unitsim: %s\n", qPrintable(sim.errorString()));

    // Shown again on each re-plug, because the new pty may get a different /dev/pts name while the
    // link stays the same.
    auto announce = [&] {
        QString line = u"listening on "_s + sim.devicePath();
        if (!sim.linkPath().isEmpty())
            line += u" (link "_s + sim.linkPath() + u')';
        say(line);
    };
    announce();
    QObject::connect(&sim, &UnitSim::presenceChanged, &app, [&](bool present) {
        if (present)
            announce();
        else
            say(stamp() + u"  unplugged"_s);
    });
    QObject::connect(&sim, &UnitSim::textReceived, &app, [&](const QByteArray &text, qint64 ms) {
        say(u"%1  +%2 ms  %3"_s.arg(stamp()).arg(ms).arg(visible(text)));
        sim.clearReceived(); // a long session keeps no history
    });
    QObject::connect(
        &sim, &UnitSim::answered, &app, [&] { say(stamp() + u"  answered Ok<CR><LF>"_s); });

    // Ctrl+C and SIGTERM end the event loop, so the link is removed on the way out.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        // The handlers are installed only once the socket pair exists; otherwise these signals
        // keep their default action.
        auto *sigNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(
            sigNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
        // SIGHUP is caught as well, for example when the terminal is closed.
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        std::signal(SIGHUP, onSignal);
    }

    if (!parser.isSet(quietOpt)) {
        auto *stdinNotifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        QObject::connect(stdinNotifier, &QSocketNotifier::activated, &app, [&, stdinNotifier] {
            char buf[1024];
            // At most 1023 bytes per wakeup; one read may hold several lines, which run in order.
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf - 1);
            if (n <= 0) { // end of input: keep running on signals alone
                stdinNotifier->setEnabled(false);
                return;
            }
            // Splitting on LF and then trimming also strips a CR, so lines typed with CR LF work
            // too.
            const QStringList lines = QString::fromLocal8Bit(buf, n).split(u'\n');
            for (const QString &line : lines)
                command(sim, line.trimmed());
        });
    }

    // Whatever ends the loop, a quit command or a caught signal, stop() then closes the pty and
    // removes the link before the program returns.
    const int rc = app.exec();
    sim.stop();
    return rc;
}
