// ravivar-unitsim: a stand-in for the infrared transmitter unit, so the timer can be tried and
// tested without hardware.
#include "unitsim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

int signalPipe[2] = { -1, -1 };

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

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

QString stamp()
{
    return QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s);
}

void say(const QString &line)
{
    out() << line << Qt::endl;
}

// An empty stray text still means a stray (a lone line break), so it must not come back null.
QByteArray strayText(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    return bytes.isNull() ? QByteArray("") : bytes;
}

const char *const commandHelp = R"(Commands (type them while it runs):
  silent on|off       stop or resume answering "/c"
  delay MS            answer MS milliseconds late (0: at once)
  pieces on|off       answer as "Ok", CR, LF in three separate writes
  stray TEXT|off      put the line TEXT before each answer
  ignore N            leave the next N checks unanswered
  unplug              the unit is pulled: the pty closes and the link is removed
  plug                the unit is back: a new pty behind the same link
  say TEXT            send TEXT followed by CR LF to the program
  help                this list
  quit                stop)";

void command(UnitSim &sim, const QString &line)
{
    const QString cmd = line.section(u' ', 0, 0, QString::SectionSkipEmpty).toLower();
    const QString arg = line.section(u' ', 1, -1, QString::SectionSkipEmpty);
    const bool on = arg.compare(u"off"_s, Qt::CaseInsensitive) != 0;
    if (cmd.isEmpty())
        return;
    if (cmd == u"silent"_s) {
        sim.setSilent(on);
    } else if (cmd == u"delay"_s) {
        sim.setAnswerDelay(arg.toInt());
    } else if (cmd == u"pieces"_s) {
        sim.setPieces(on);
    } else if (cmd == u"stray"_s) {
        sim.setStrayLine(on ? strayText(arg) : QByteArray());
    } else if (cmd == u"ignore"_s) {
        sim.setIgnoreChecks(arg.toInt());
    } else if (cmd == u"unplug"_s) {
        sim.unplug();
    } else if (cmd == u"plug"_s) {
        if (!sim.plugIn())
            say(u"cannot open a pty: "_s + sim.errorString());
    } else if (cmd == u"say"_s) {
        sim.write(arg.toLocal8Bit() + "\r\n");
    } else if (cmd == u"quit"_s || cmd == u"exit"_s) {
        QCoreApplication::quit();
        return;
    } else {
        if (cmd != u"help"_s)
            say(u"unknown command: "_s + cmd);
        say(QString::fromUtf8(commandHelp));
        return;
    }
    say(u"ok"_s);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"ravivar-unitsim"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(RAVIVAR_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"A simulated infrared transmitter unit on a pseudo-terminal, for trying and testing "
        "ravivar without hardware.\n\n"
        "It opens a pty, prints the device path it listens on, prints each text it receives "
        "with a timestamp, and answers the check \"/c\" with \"Ok\" CR LF. Point the timer at "
        "it in RAVIVAR.INI:\n\n"
        "  [PORTS]\n  COM1=/tmp/ravivar-com1\n\n"
        "and run it with --link /tmp/ravivar-com1 (a link survives restarts of the simulator; "
        "the pty's own /dev/pts/N name may change).\n\n"
        "%1"_s.arg(QString::fromUtf8(commandHelp)));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption linkOpt(u"link"_s,
        u"Keep a symlink to the pty at <path> (replaced if it "
        "exists, removed on exit)."_s,
        u"path"_s);
    const QCommandLineOption silentOpt(u"silent"_s, u"Never answer the check."_s);
    const QCommandLineOption delayOpt(
        u"delay"_s, u"Answer the check <ms> milliseconds late."_s, u"ms"_s, u"0"_s);
    const QCommandLineOption piecesOpt(
        u"pieces"_s, u"Answer as \"Ok\", CR and LF in three separate writes."_s);
    const QCommandLineOption gapOpt(
        u"piece-gap"_s, u"Milliseconds between the pieces (default 20)."_s, u"ms"_s, u"20"_s);
    const QCommandLineOption strayOpt(
        u"stray"_s, u"Put the line <text> (CR LF) before each answer."_s, u"text"_s);
    const QCommandLineOption ignoreOpt(
        u"ignore"_s, u"Leave the first <n> checks unanswered."_s, u"n"_s, u"0"_s);
    const QCommandLineOption quietOpt(
        u"no-commands"_s, u"Do not read commands from standard input."_s);
    parser.addOptions(
        { linkOpt, silentOpt, delayOpt, piecesOpt, gapOpt, strayOpt, ignoreOpt, quietOpt });
    parser.process(app);

    UnitSim sim;
    sim.setSilent(parser.isSet(silentOpt));
    sim.setAnswerDelay(parser.value(delayOpt).toInt());
    sim.setPieces(parser.isSet(piecesOpt), parser.value(gapOpt).toInt());
    if (parser.isSet(strayOpt))
        sim.setStrayLine(strayText(parser.value(strayOpt)));
    sim.setIgnoreChecks(parser.value(ignoreOpt).toInt());

    if (!sim.start(parser.value(linkOpt))) {
        std::fprintf(
            stderr, "ravivar-unitsim: cannot open a pty: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    if (!sim.errorString().isEmpty())
        std::fprintf(stderr, "ravivar-unitsim: %s\n", qPrintable(sim.errorString()));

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
        auto *sigNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(
            sigNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        std::signal(SIGHUP, onSignal);
    }

    if (!parser.isSet(quietOpt)) {
        auto *stdinNotifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        QObject::connect(stdinNotifier, &QSocketNotifier::activated, &app, [&, stdinNotifier] {
            char buf[1024];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf - 1);
            if (n <= 0) { // end of input: keep running on signals alone
                stdinNotifier->setEnabled(false);
                return;
            }
            const QStringList lines = QString::fromLocal8Bit(buf, n).split(u'\n');
            for (const QString &line : lines)
                command(sim, line.trimmed());
        });
    }

    const int rc = app.exec();
    sim.stop();
    return rc;
}
