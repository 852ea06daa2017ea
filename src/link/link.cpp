#include "link/link.h"
#include "link/portsystem.h"

#include "core/caption.h"
#include "core/context.h"
#include "core/reasons.h"
#include "core/runguard.h"
#include "core/textfile.h"
#include "core/textops.h"
#include "core/titles.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

constexpr int CheckAttempts = 5;
constexpr int CheckWaitMs = 300;
constexpr int SettleMs = 200;
// A node that comes back may not take an open at once (its permissions are set a moment later).
constexpr int ReturnDelayMs = 300;
constexpr int ReturnRetryMs = 1000;
constexpr int ReturnTries = 5;

} // namespace

Link::Link(Context &ctx)
    : QObject(&ctx)
    , m_ctx(ctx)
    , m_cp932(cp932Available())
    , m_irDevice(systemIrDevice())
{
    connect(&m_port, &SerialPort::readyRead, this, &Link::onReceive);
    connect(&m_port, &SerialPort::errorOccurred, this,
        [this](SerialPort::SerialPortError error) { onPortError(error); });
    connect(
        &m_deviceWatch, &QFileSystemWatcher::directoryChanged, this, &Link::onDeviceFolderChanged);
    m_returnTimer.setSingleShot(true);
    connect(&m_returnTimer, &QTimer::timeout, this, &Link::tryReturn);
    connect(&m_lirc, &LircClient::activity, this, [this] {
        if (m_lirc.failed())
            lircDropped();
        Q_EMIT received();
    });
}

Link::~Link()
{
    // The port closes as it goes: nothing of this link may hear of it.
    disconnect(&m_port, nullptr, this, nullptr);
}

void Link::setIrDevice(std::unique_ptr<IrDevice> device)
{
    m_irDevice->close();
    m_irDevice = std::move(device);
}

// Waits ms milliseconds in a nested event loop that sleeps until its own deadline. When ended is
// given, each receive notification asks it whether the wait can stop early. Every wait owns its
// timer, so a wait run inside this one neither shortens nor ends it.
void Link::waitFor(int ms, const std::function<bool()> &ended)
{
    if (ended && ended())
        return;
    if (ms <= 0 || RunGuard::cut(m_ctx)) {
        if (!RunGuard::cut(m_ctx))
            QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (ended) {
        QObject::connect(this, &Link::received, &loop, [&] {
            if (ended())
                loop.quit();
        });
    }
    QObject::connect(this, &Link::waitsCut, &loop, &QEventLoop::quit);
    timer.start(ms);
    loop.exec();
}

// Drops whatever is waiting on the line (the port's buffer and the system's queue).
void Link::discardInput()
{
    if (!m_port.isOpen())
        return;
    m_port.readAll();
    m_port.clear(SerialPort::Input);
}

bool Link::openDevice(const QString &path)
{
    SerialPort &port = m_port;
    if (port.isOpen())
        port.close();
    port.setPortName(path);
    port.setBaudRate(SerialPort::Baud9600);
    port.setDataBits(SerialPort::Data8);
    port.setParity(SerialPort::NoParity);
    port.setStopBits(SerialPort::OneStop);
    port.setFlowControl(SerialPort::NoFlowControl);
    // Modem-control lines are left alone: on a pseudo-terminal setting them fails, and the unit
    // does not need them.
    if (!port.open(QIODevice::ReadWrite))
        return false;
    m_openPath = path;
    m_lostTold = false;
    watchDevice(path);
    return true;
}

// Watches the folder that holds the device's node (or its by-id link), and the two above it:
// udev removes /dev/serial/by-id with the last adapter and makes it anew with the next. A name
// without a folder (COM1 on Windows) has nothing to watch.
void Link::watchDevice(const QString &path)
{
    QStringList folders;
    if (QDir::isAbsolutePath(path)) {
        QString folder = QFileInfo(path).absolutePath();
        for (int up = 0; up < 3 && !QDir(folder).isRoot(); ++up) {
            if (QFileInfo(folder).isDir())
                folders += folder;
            folder = QFileInfo(folder).absolutePath();
        }
    }
    QStringList watched = m_deviceWatch.directories();
    watched.sort();
    folders.sort();
    if (watched == folders)
        return;
    if (!watched.isEmpty())
        m_deviceWatch.removePaths(watched);
    if (!folders.isEmpty())
        m_deviceWatch.addPaths(folders);
}

void Link::onDeviceFolderChanged()
{
    if (kernel()) {
        kernelFolderChanged();
        return;
    }
    // A folder made anew (the by-id folder back) is watched again.
    watchDevice(m_lostPath.isEmpty() ? m_openPath : m_lostPath);
    if (m_portOpen && m_port.isOpen() && !QFileInfo::exists(m_openPath)) {
        portLost();
        m_port.close();
        tellLost();
    } else if (!m_portOpen && !m_lostPath.isEmpty() && QFileInfo::exists(m_lostPath)
        && !m_returnTimer.isActive()) {
        m_returnTries = 0;
        m_returnTimer.start(ReturnDelayMs);
    }
}

// The port is gone: the state says so now, not at the next check.
void Link::tellLost()
{
    if (std::exchange(m_lostTold, true))
        return; // an error and the node's going tell of one loss
    takeAnswer(false);
}

// The lost device's node is back: reopen the port and check the unit, so the state says so.
void Link::tryReturn()
{
    if (m_portOpen || m_lostPath.isEmpty() || !QFileInfo::exists(m_lostPath))
        return;
    if (kernel()) {
        // The check opens the device again; until its permissions are set it may not.
        if (!RunGuard::underWay(m_ctx) && check())
            return;
        if (++m_returnTries < ReturnTries)
            m_returnTimer.start(ReturnRetryMs);
        return;
    }
    // A run checks the unit itself; this one comes after it.
    if (RunGuard::underWay(m_ctx) || !reopenLostPort()) {
        if (++m_returnTries < ReturnTries)
            m_returnTimer.start(ReturnRetryMs);
        return;
    }
    check();
}

// The bytes of a text on the line. Without a CP932 converter only a plain ASCII text can be
// sent as it is; any other gives no bytes rather than a part of it.
QByteArray Link::lineBytes(const QString &text) const
{
    if (m_cp932)
        return encodeText(text, TextEncoding::Cp932);
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return {};
    }
    return text.toLatin1();
}

// After an open: let the line settle, then drop what came in meanwhile.
void Link::settle()
{
    waitFor(SettleMs, {});
    if (m_portOpen)
        discardInput();
}

QString portOpenFailureText(const Context &ctx, int n, const QString &path, PortTrouble trouble,
    const std::optional<PortHolder> &holder, const QString &systemReason)
{
    QString text = u"COM"_s + integerText(n) + u"ポートが開けません\n"_s + path + u": "_s;
    switch (trouble) {
    case PortTrouble::InUse:
        text += u"ほかのプログラムが使用中です"_s;
        if (holder) {
            text += u"（"_s + (holder->name.isEmpty() ? QString() : holder->name + u"、"_s)
                + u"プロセス番号 "_s + QString::number(holder->pid) + u"）"_s;
        }
        text += u"\n（そのプログラムを終えてから、もう一度起動してください）"_s;
        break;
    case PortTrouble::NoPermission:
        text += u"このポートを使う権限がありません"_s + permissionAdvice(path);
        break;
    case PortTrouble::NoDevice:
        text += u"このデバイスはありません"_s + u"\n（USB 変換器は、設定ファイル "_s + ctx.iniPath()
            + u" の [PORTS] に COM"_s + integerText(n) + u"="_s + examplePortDevice()
            + u" のように書きます）"_s
            + u"\n送信機なしで試すには: ravivar-unitsim を起動し、表示されたデバイスを [PORTS] に書きます"_s;
        break;
    case PortTrouble::Other:
        text += systemReason;
        break;
    }
    return text;
}

// The device went away under an open port (USB adapter pulled). The port is closed once the
// serial layer has finished reporting, and the next check tries the same device again.
void Link::portLost()
{
    m_portOpen = false;
    m_lostPath = m_openPath;
}

void Link::onPortError(SerialPort::SerialPortError error)
{
    // A hang-up or a read that fails on an open port: the device is gone.
    const bool gone = error == SerialPort::ResourceError || error == SerialPort::ReadError;
    if (!gone || !m_portOpen || !m_port.isOpen())
        return;
    portLost();
    QMetaObject::invokeMethod(
        &m_port,
        [this] {
            if (!m_portOpen && m_port.isOpen())
                m_port.close();
            if (!m_portOpen && !m_lostPath.isEmpty()) {
                tellLost();
                // Back already (a quick replug), with no change of the folder left to see.
                onDeviceFolderChanged();
            }
        },
        Qt::QueuedConnection);
}

// One quiet attempt to bring back a port lost while open (the dead one is closed first); no
// message when it is still gone. True when the port is open again.
bool Link::reopenLostPort()
{
    if (m_lostPath.isEmpty() || m_portOpen)
        return false;
    if (!openDevice(m_lostPath))
        return false;
    m_lostPath.clear();
    m_portOpen = true;
    settle();
    return true;
}

void Link::forgetOpenPort()
{
    if (lirc() || kernel()) {
        m_lirc.close();
        m_irDevice->close();
        m_portOpen = false;
        return;
    }
    if (!m_portOpen)
        return;
    portLost();
    m_port.close();
}

QString portDevicePath(const Context &ctx, int n)
{
#ifdef Q_OS_WIN
    const QString fallback = u"COM"_s + integerText(n);
#else
    const QString fallback = u"/dev/ttyS"_s + integerText(n - 1);
#endif
    const QString path = ctx.settings().portDevices.value(n);
    return path.isEmpty() ? fallback : path;
}

std::optional<Told> Link::open(int n)
{
    if (!kernel())
        m_irDevice->close();
    if (lirc()) {
        m_portNumber = n;
        return lircOpen();
    }
    if (kernel()) {
        m_portNumber = n;
        return kernelOpen();
    }
    m_openedKind = TransmitterKind::Serial;
    if (m_portOpen || m_port.isOpen())
        close();
    m_lostPath.clear();
    m_portNumber = n;
    const QString path = portDevicePath(m_ctx, n);
    m_triedPath = path;
    m_portOpen = true;
    if (!openDevice(path)) {
        m_portOpen = false;
        const SerialPort::SerialPortError error = m_port.error();
        const std::optional<PortHolder> holder = portHolder(path);
        const PortTrouble trouble = holder ? PortTrouble::InUse : classifyOpenFailure(path, error);
        return Told { portOpenFailureText(
                          m_ctx, n, path, trouble, holder, japaneseReason(m_port.errorString())),
            MessageTitle };
    }
    if (m_portOpen)
        settle();
    return std::nullopt;
}

bool Link::choiceChanged(int n) const
{
    if (m_ctx.settings().transmitter.kind != m_openedKind)
        return true;
    if (lirc())
        return lircTarget() != m_triedPath;
    if (kernel())
        return m_ctx.settings().transmitter.device != m_triedPath;
    return m_portNumber != n || portDevicePath(m_ctx, n) != m_triedPath;
}

void Link::close()
{
    m_lirc.close();
    m_irDevice->close();
    if (m_port.isOpen())
        m_port.close();
    m_portOpen = false;
    m_lostPath.clear();
}

namespace {

// Waits without sleeping until the wall clock reaches the moment (microseconds since the
// epoch); never longer than a few milliseconds, so a clock set back meanwhile holds nothing up.
void waitAwakeUntil(qint64 epochUs)
{
    using namespace std::chrono;
    constexpr microseconds Limit { 3000 };
    const auto giveUp = steady_clock::now() + Limit;
    while (duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() < epochUs
        && steady_clock::now() < giveUp) { }
}

} // namespace

SendResult Link::send(const QString &text)
{
    if (lirc())
        return lircSend(text);
    if (kernel())
        return kernelSend(text);
    SerialPort &port = m_port;
    if (!m_portOpen || !port.isOpen())
        return SendResult::Failed;
    const QByteArray bytes = lineBytes(text);
    if (bytes.isEmpty() && !text.isEmpty())
        return SendResult::Failed; // nothing of it can go on the line
    port.clearError();
    if (m_holdUntilUs > 0)
        waitAwakeUntil(std::exchange(m_holdUntilUs, 0));
    if (port.write(bytes) != bytes.size())
        return SendResult::Failed;
    // Put the bytes on the line now rather than at the next event, and learn whether they went.
    port.flush();
    const SerialPort::SerialPortError error = port.error();
    if (!m_portOpen || error == SerialPort::WriteError || error == SerialPort::ResourceError) {
        // A write into a dead device (a unit pulled out, perhaps already back under the same
        // path): the next check closes it and opens the device again.
        if (m_portOpen) {
            portLost();
            // Told after the run's step, unless a check has opened the port again meanwhile.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!m_portOpen && !m_lostPath.isEmpty())
                        tellLost();
                },
                Qt::QueuedConnection);
        }
        return SendResult::Failed;
    }
    Q_EMIT sent(text);
    return SendResult::Ok;
}

void Link::onReceive()
{
    if (!m_port.isOpen())
        return;
    const QString s = decodeText(m_port.readAll(), TextEncoding::Cp932);
    QString &rx = m_rxBuffer;
    if (s.isEmpty() || s == u"\r"_s || s == u"\n"_s || s == u"\r\n"_s) {
        rx.clear();
    } else {
        rx += s;
        if (rx.size() > RxBufferLimit)
            rx.truncate(RxBufferLimit);
    }
    Q_EMIT received();
}

void Link::wakeUp()
{
    if (lirc()) {
        if (!m_lirc.isOpen())
            m_portOpen = lircConnect();
        waitFor(m_ctx.settings().wakeupTicks * 10, {});
        return;
    }
    if (kernel()) {
        if (!m_irDevice->isOpen())
            m_portOpen = kernelConnect();
        waitFor(m_ctx.settings().wakeupTicks * 10, {});
        return;
    }
    send(u"\r"_s);
    waitFor(m_ctx.settings().wakeupTicks * 10, {});
}

bool Link::check()
{
    if (lirc())
        return lircCheck();
    if (kernel())
        return kernelCheck();
    reopenLostPort();
    wakeUp();
    // A hang-up that went unnoticed until the wake-up wrote into the dead port: the unit may be
    // back on the same path already, so open it again now rather than fail every attempt.
    if (reopenLostPort())
        wakeUp();
    m_rxBuffer.clear();
    if (m_portOpen)
        discardInput();

    // Only the first four characters count: a stray line at the head hides any later "Ok".
    auto answered = [this] {
        m_rxBuffer.truncate(4);
        return m_rxBuffer.contains(u"Ok"_s);
    };
    bool result = false;
    bool reopened = false;
    for (int attempt = 0; attempt < CheckAttempts; ++attempt) {
        if (send(u"/c\r"_s) != SendResult::Ok) {
            // The same for a port found dead by an attempt, once per check: that attempt does
            // not count.
            if (!reopened && reopenLostPort()) {
                reopened = true;
                wakeUp();
                --attempt;
            }
            continue;
        }
        waitFor(CheckWaitMs, answered);
        if (answered()) {
            result = true;
            break;
        }
    }
    if (m_portOpen)
        discardInput();
    takeAnswer(result);
    return result;
}

// ---- lircd ---------------------------------------------------------------------------------------

namespace {

// How long lircd may take to take a connection, to answer VERSION or LIST, and to answer
// SEND_ONCE (it answers once the signal has gone out).
constexpr int LircConnectMs = 2000;
constexpr int LircAnswerMs = 1500;
constexpr int LircSendMs = 3000;

} // namespace

bool Link::lirc() const
{
    return m_ctx.settings().transmitter.lirc();
}

QString Link::lircTarget() const
{
    const TransmitterSettings &tx = m_ctx.settings().transmitter;
    return tx.address.trimmed().isEmpty() ? tx.socket : tx.address.trimmed();
}

// The open of the lircd kind: the serial port is let go, and lircd connected; what to tell when
// it does not take the connection.
std::optional<Told> Link::lircOpen()
{
    if (m_port.isOpen())
        m_port.close();
    m_lostPath.clear();
    m_openedKind = TransmitterKind::Lirc;
    m_triedPath = lircTarget();
    m_portOpen = lircConnect();
    if (m_portOpen)
        return std::nullopt;
    return Told { m_trouble + u"\n（lircd が動いているか、設定ファイル "_s + m_ctx.iniPath()
            + u" の [OPTION2] LIRCSOCKET または LIRCADDRESS を確かめてください）"_s,
        MessageTitle };
}

// Connects to lircd, waiting with events handled; the trouble says why it did not.
bool Link::lircConnect()
{
    const TransmitterSettings &tx = m_ctx.settings().transmitter;
    m_lirc.open(tx.socket, tx.address);
    waitFor(LircConnectMs, [this] { return m_lirc.isOpen() || m_lirc.failed(); });
    if (!m_lirc.isOpen()) {
        const QString why
            = m_lirc.failed() ? japaneseReason(m_lirc.errorText()) : u"応答がありません"_s;
        m_trouble = u"lircd に接続できません\n"_s + lircTarget() + u": "_s + why;
        m_lirc.close();
        return false;
    }
    m_lostTold = false;
    return true;
}

// lircd went away under an open connection (stopped, restarted): told now, as a pulled adapter
// is; the next check or wake connects again.
void Link::lircDropped()
{
    if (!m_portOpen)
        return;
    m_portOpen = false;
    m_trouble = u"lircd との接続が切れました（"_s + lircTarget() + u"）"_s;
    tellLost();
}

// Sends one command and waits for its own reply, passing over any other; nullopt when none came
// in time (the connection is then closed: a late reply must not answer the next command).
std::optional<LircReply> Link::lircRequest(const QString &command, int ms)
{
    if (!m_lirc.write(command))
        return std::nullopt;
    std::optional<LircReply> reply;
    const auto answered = [&] {
        while (!reply) {
            std::optional<LircReply> next = m_lirc.takeReply();
            if (!next)
                break;
            if (next->command == command)
                reply = std::move(next);
        }
        return reply.has_value() || !m_lirc.isOpen();
    };
    waitFor(ms, answered);
    answered();
    if (!reply && m_lirc.isOpen()) {
        m_lirc.close();
        m_portOpen = false;
    }
    return reply;
}

// The channel and code of a send through the map: "/t<channel>,<code>". The carriage returns of
// the serial unit (its wake and the end of a code's send time) carry none and have nothing to
// do; done is then the send's result (failed, with the reason, when not open).
std::optional<std::pair<QString, QString>> Link::mappedCode(
    const QString &text, bool open, const QString &notOpen, SendResult &done)
{
    m_sendError.clear();
    done = SendResult::Failed;
    QString line = text;
    while (line.endsWith(u'\r'))
        line.chop(1);
    if (line.isEmpty()) {
        if (open)
            done = SendResult::Ok;
        return std::nullopt;
    }
    if (!line.startsWith(u"/t"_s))
        return std::nullopt;
    if (!open) {
        m_sendError = notOpen;
        return std::nullopt;
    }
    const QStringList parts = line.mid(2).split(u',');
    if (parts.size() != 2) {
        m_sendError = unmappedCodeText(parts.value(0), parts.value(1));
        return std::nullopt;
    }
    return std::pair { parts.at(0), parts.at(1) };
}

// "/t<channel>,<code>" leaves as SEND_ONCE of its button.
SendResult Link::lircSend(const QString &text)
{
    SendResult done = SendResult::Failed;
    const auto code = mappedCode(text, m_portOpen, u"lircd に接続していません"_s, done);
    if (!code)
        return done;
    const std::optional<LircButton> button
        = m_ctx.settings().transmitter.buttonFor(code->first, code->second);
    if (!button) {
        m_sendError = unmappedCodeText(code->first, code->second);
        return SendResult::Failed;
    }
    const QString command = u"SEND_ONCE "_s + button->remote + u' ' + button->button;
    if (m_holdUntilUs > 0)
        waitAwakeUntil(std::exchange(m_holdUntilUs, 0));
    const std::optional<LircReply> reply = lircRequest(command, LircSendMs);
    if (!reply) {
        m_sendError = u"lircd が応答しませんでした"_s;
        m_trouble = m_sendError + u"（"_s + lircTarget() + u"）"_s;
        return SendResult::Failed;
    }
    if (!reply->success) {
        m_sendError = reply->data.join(u' ');
        if (m_sendError.isEmpty())
            m_sendError = u"lircd が送信を断りました"_s;
        return SendResult::Failed;
    }
    Q_EMIT sent(command);
    return SendResult::Ok;
}

// VERSION, then LIST of each remote the map names: answered, not answered, or a button the map
// names missing from lircd's remote. Any of the last two is a check not answered, with its reason.
bool Link::lircCheck()
{
    if (m_port.isOpen())
        m_port.close(); // the kind changed since the last open
    m_irDevice->close();
    m_openedKind = TransmitterKind::Lirc;
    if (!m_lirc.isOpen())
        m_portOpen = lircConnect();
    if (!m_portOpen) {
        takeAnswer(false);
        return false;
    }
    const QString noAnswer = u"lircd が応答しませんでした（"_s + lircTarget() + u"）"_s;
    if (!lircRequest(u"VERSION"_s, LircAnswerMs)) {
        m_trouble = noAnswer;
        takeAnswer(false);
        return false;
    }
    const TransmitterSettings &tx = m_ctx.settings().transmitter;
    for (const QString &remote : tx.remotes()) {
        const std::optional<LircReply> list = lircRequest(u"LIST "_s + remote, LircAnswerMs);
        if (!list) {
            m_trouble = noAnswer;
            takeAnswer(false);
            return false;
        }
        if (!list->success) {
            m_trouble = u"lircd にリモコン "_s + remote + u" がありません（"_s
                + list->data.join(u' ') + u"）"_s;
            takeAnswer(false);
            return false;
        }
        const QStringList buttons = listedButtons(*list);
        for (const LircMapping &m : tx.map) {
            if (m.to.remote != remote || m.code.isEmpty() || buttons.contains(m.to.button))
                continue;
            m_trouble = u"lircd のリモコン "_s + remote + u" にボタン "_s + m.to.button
                + u" がありません（[LIRC] の "_s + m.channel + u","_s + m.code + u"）"_s;
            takeAnswer(false);
            return false;
        }
    }
    m_trouble.clear();
    takeAnswer(true);
    return true;
}

LinkState Link::state() const
{
    return answered()     ? LinkState::Connected
        : m_forcedSending ? LinkState::Forced
                          : LinkState::NotConnected;
}

void Link::takeAnswer(bool answered)
{
    const std::optional<bool> before = std::exchange(m_answer, answered);
    updateCaption(m_ctx);
    if (before != answered)
        Q_EMIT answerChanged(before, answered);
    Q_EMIT checked(answered);
}

// ---- The kernel's IR device ----------------------------------------------------------------------

namespace {

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why the device did not open or answer, said so that the user knows what to do.
QString irDeviceReason(const QString &path, int error)
{
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return u"このデバイスはありません（赤外線送信機がつながっているか、ドライバが読み込まれているかを確かめてください）"_s;
    case EACCES:
    case EPERM:
        return u"このデバイスを使う権限がありません"_s + irPermissionAdvice(path);
    case ENOTTY:
        return u"赤外線デバイスではありません"_s;
    default:
        return japaneseReason(systemErrorText(error));
    }
}

bool deviceGone(int error)
{
    return error == ENODEV || error == ENXIO || error == EIO || error == EBADF;
}

} // namespace

bool Link::kernel() const
{
    return m_ctx.settings().transmitter.kernel();
}

// The open of the kernel's kind: the serial port and lircd are let go, the device opened and made
// ready; what to tell when it is not.
std::optional<Told> Link::kernelOpen()
{
    if (m_port.isOpen())
        m_port.close();
    m_lirc.close();
    m_lostPath.clear();
    m_openedKind = TransmitterKind::Kernel;
    m_triedPath = m_ctx.settings().transmitter.device;
    m_portOpen = kernelConnect();
    if (m_portOpen)
        return std::nullopt;
    return Told { m_trouble + u"\n（設定ファイル "_s + m_ctx.iniPath()
            + u" の [OPTION2] IRDEVICE を確かめてください）"_s,
        MessageTitle };
}

// Opens the device and makes it ready to send scancodes; the trouble says why it is not.
bool Link::kernelConnect()
{
    const QString &path = m_ctx.settings().transmitter.device;
    if (const int error = m_irDevice->open(path)) {
        m_trouble
            = u"赤外線デバイスが開けません\n"_s + path + u": "_s + irDeviceReason(path, error);
        m_irDevice->close();
        return false;
    }
    if (!kernelReady()) {
        m_irDevice->close();
        return false;
    }
    m_lostTold = false;
    m_lostPath.clear();
    // Its node going (a transceiver pulled out) is seen at once, as a serial adapter's is.
    m_kernelWatched = QFileInfo::exists(path);
    if (m_kernelWatched)
        watchDevice(path);
    return true;
}

// The open device can send (LIRC_GET_FEATURES) and takes scancodes (LIRC_SET_SEND_MODE).
bool Link::kernelReady()
{
    const QString &path = m_ctx.settings().transmitter.device;
    quint32 features = 0;
    if (const int error = m_irDevice->features(features)) {
        m_trouble = u"赤外線デバイスが応答しません（"_s + path + u": "_s
            + irDeviceReason(path, error) + u"）"_s;
        return false;
    }
    if (!(features & IrDevice::CanSendPulse)) {
        m_trouble = u"赤外線デバイス "_s + path
            + u" は送信できません（受信だけのデバイスです。送信できるデバイスを IRDEVICE に書いてください）"_s;
        return false;
    }
    if (const int error = m_irDevice->setSendMode(IrDevice::ScancodeMode)) {
        m_trouble = u"赤外線デバイス "_s + path + u" がスキャンコードでの送信を受け付けません（"_s
            + japaneseReason(systemErrorText(error)) + u"）"_s;
        return false;
    }
    return true;
}

// The device went away under the open file (unplugged, its driver unloaded): told now, as a
// pulled adapter is; the next check or wake opens it again.
void Link::kernelLost(int error)
{
    m_irDevice->close();
    if (!m_portOpen)
        return;
    m_portOpen = false;
    m_lostPath = m_ctx.settings().transmitter.device;
    m_trouble = u"赤外線デバイス "_s + m_ctx.settings().transmitter.device
        + u" がなくなりました（"_s + japaneseReason(systemErrorText(error)) + u"）"_s;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_portOpen)
                tellLost();
        },
        Qt::QueuedConnection);
}

// The folder of the open device changed: its node gone is told at once; back, it is checked
// (opened again) after a moment.
void Link::kernelFolderChanged()
{
    const QString &path = m_ctx.settings().transmitter.device;
    if (!m_kernelWatched)
        return;
    watchDevice(path);
    if (m_portOpen && m_irDevice->isOpen() && !QFileInfo::exists(path)) {
        kernelLost(ENODEV);
    } else if (!m_portOpen && m_lostPath == path && QFileInfo::exists(path)
        && !m_returnTimer.isActive()) {
        m_returnTries = 0;
        m_returnTimer.start(ReturnDelayMs);
    }
}

// "/t<channel>,<code>" leaves as one scancode of the [LIRC] map.
SendResult Link::kernelSend(const QString &text)
{
    SendResult done = SendResult::Failed;
    const auto wanted = mappedCode(
        text, m_portOpen && m_irDevice->isOpen(), u"赤外線デバイスを開いていません"_s, done);
    if (!wanted)
        return done;
    const std::optional<KernelCode> code
        = m_ctx.settings().transmitter.kernelCodeFor(wanted->first, wanted->second);
    if (!code) {
        m_sendError = unmappedCodeText(wanted->first, wanted->second);
        return SendResult::Failed;
    }
    if (m_holdUntilUs > 0)
        waitAwakeUntil(std::exchange(m_holdUntilUs, 0));
    if (const int error = m_irDevice->write(code->protocol, code->scancode)) {
        if (deviceGone(error)) {
            kernelLost(error);
            m_sendError = m_trouble;
        } else {
            m_sendError = u"赤外線デバイスがコード "_s + code->text + u" を受け付けませんでした（"_s
                + japaneseReason(systemErrorText(error)) + u"）"_s;
        }
        return SendResult::Failed;
    }
    Q_EMIT sent(code->text);
    return SendResult::Ok;
}

// The device opens, can send and takes scancodes. An open device that no longer answers (gone
// and perhaps back under the same path) is opened once more.
bool Link::kernelCheck()
{
    if (m_port.isOpen())
        m_port.close(); // the kind changed since the last open
    m_lirc.close();
    m_openedKind = TransmitterKind::Kernel;
    m_triedPath = m_ctx.settings().transmitter.device;
    if (m_portOpen && m_irDevice->isOpen() && !kernelReady())
        m_irDevice->close();
    if (!m_irDevice->isOpen())
        m_portOpen = kernelConnect();
    if (m_portOpen)
        m_trouble.clear();
    takeAnswer(m_portOpen);
    return m_portOpen;
}

} // namespace ravivar
