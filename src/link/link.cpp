#include "link/link.h"
#include "link/portsystem.h"

#include "core/caption.h"
#include "core/context.h"
#include "core/reasons.h"
#include "core/textfile.h"
#include "core/textops.h"
#include "core/titles.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <functional>
#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int CheckAttempts = 5;
constexpr int CheckWaitMs = 300;
constexpr int SettleMs = 200;

// Waits ms milliseconds in a nested event loop that sleeps until its own deadline. When ended is
// given, each receive notification asks it whether the wait can stop early. Every wait owns its
// timer, so a wait run inside this one neither shortens nor ends it.
void waitFor(Context &ctx, int ms, const std::function<bool()> &ended = {})
{
    ctx.st.WaitDone = false;
    if (ended && ended()) {
        ctx.st.WaitDone = true;
        return;
    }
    if (ms <= 0) {
        QCoreApplication::processEvents();
        ctx.st.WaitDone = true;
        return;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (ended) {
        QObject::connect(&ctx, &Context::received, &loop, [&] {
            if (ended())
                loop.quit();
        });
    }
    timer.start(ms);
    loop.exec();
    ctx.st.WaitDone = true;
}

// Drops whatever is waiting on the line (the port's buffer and the system's queue).
void discardInput(Context &ctx)
{
    if (!ctx.MSComm1().isOpen())
        return;
    ctx.MSComm1().readAll();
    ctx.MSComm1().clear(SerialPort::Input);
}

bool openDevice(Context &ctx, const QString &path)
{
    SerialPort &port = ctx.MSComm1();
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
    ctx.link().openPath = path;
    return true;
}

// The bytes of a text on the line. Without a CP932 converter only a plain ASCII text can be
// sent as it is; any other gives no bytes rather than a part of it.
QByteArray lineBytes(Context &ctx, const QString &text)
{
    if (ctx.link().cp932)
        return encodeText(text, TextEncoding::Cp932);
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return {};
    }
    return text.toLatin1();
}

// After an open: let the line settle, then drop what came in meanwhile.
void settle(Context &ctx)
{
    WaitTicks(ctx, SettleMs);
    if (ctx.st.PortOpen)
        discardInput(ctx);
}

} // namespace

QString PortOpenFailureText(const Context &ctx, int n, const QString &path, PortTrouble trouble,
    const std::optional<PortHolder> &holder, const QString &systemReason)
{
    QString text = u"COM"_s + IntegerText(n) + u"ポートが開けません\n"_s + path + u": "_s;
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
        text += u"このポートを使う権限がありません"_s + permissionAdvice();
        break;
    case PortTrouble::NoDevice:
        text += u"このデバイスはありません"_s + u"\n（USB 変換器は、設定ファイル "_s
            + ctx.st.IniPath + u" の [PORTS] に COM"_s + IntegerText(n) + u"="_s
            + examplePortDevice() + u" のように書きます）"_s
            + u"\n送信機なしで試すには: ravivar-unitsim を起動し、表示されたデバイスを [PORTS] に書きます"_s;
        break;
    case PortTrouble::Other:
        text += systemReason;
        break;
    }
    return text;
}

namespace {

// The device went away under an open port (USB adapter pulled). The port is closed once the
// serial layer has finished reporting, and the next check tries the same device again.
void portLost(Context &ctx)
{
    ctx.st.PortOpen = false;
    LinkRuntime &rt = ctx.link();
    rt.lostPath = rt.openPath;
}

void onPortError(Context &ctx, SerialPort::SerialPortError error)
{
    if (error != SerialPort::ResourceError || !ctx.st.PortOpen || !ctx.MSComm1().isOpen())
        return;
    portLost(ctx);
    QMetaObject::invokeMethod(
        &ctx.MSComm1(),
        [&ctx] {
            if (!ctx.st.PortOpen && ctx.MSComm1().isOpen())
                ctx.MSComm1().close();
        },
        Qt::QueuedConnection);
}

// One quiet attempt to bring back a port lost while open (the dead one is closed first); no
// message when it is still gone. True when the port is open again.
bool reopenLostPort(Context &ctx)
{
    LinkRuntime &rt = ctx.link();
    if (rt.lostPath.isEmpty() || ctx.st.PortOpen)
        return false;
    if (!openDevice(ctx, rt.lostPath))
        return false;
    rt.lostPath.clear();
    ctx.st.PortOpen = true;
    settle(ctx);
    return true;
}

} // namespace

void ForgetOpenPort(Context &ctx)
{
    if (!ctx.st.PortOpen)
        return;
    portLost(ctx);
    ctx.MSComm1().close();
}

void InitLink(Context &ctx)
{
    if (std::exchange(ctx.link().started, true))
        return;
    QObject::connect(&ctx.MSComm1(), &SerialPort::readyRead, &ctx, [&ctx] { OnReceive(ctx); });
    QObject::connect(&ctx.MSComm1(), &SerialPort::errorOccurred, &ctx,
        [&ctx](SerialPort::SerialPortError error) { onPortError(ctx, error); });
}

QString PortDevicePath(const Context &ctx, int n)
{
#ifdef Q_OS_WIN
    const QString fallback = u"COM"_s + IntegerText(n);
#else
    const QString fallback = u"/dev/ttyS"_s + IntegerText(n - 1);
#endif
    const QString path = ctx.st.PortDevices.value(n);
    return path.isEmpty() ? fallback : path;
}

void OpenPort(Context &ctx)
{
    InitLink(ctx); // without the receive handler no check could ever be answered
    if (ctx.st.PortOpen || ctx.MSComm1().isOpen())
        ClosePort(ctx);
    ctx.link().lostPath.clear();
    const int n = ctx.form.vscComPort;
    ctx.link().portNumber = n;
    const QString path = PortDevicePath(ctx, n);
    ctx.link().triedPath = path;
    ctx.st.PortOpen = true;
    if (!openDevice(ctx, path)) {
        ctx.st.PortOpen = false;
        const SerialPort::SerialPortError error = ctx.MSComm1().error();
        const std::optional<PortHolder> holder = portHolder(path);
        const PortTrouble trouble = holder ? PortTrouble::InUse : classifyOpenFailure(path, error);
        ctx.dialogs().message(PortOpenFailureText(ctx, n, path, trouble, holder,
                                  japaneseReason(ctx.MSComm1().errorString())),
            MessageTitle);
    }
    if (ctx.st.PortOpen)
        settle(ctx);
}

bool PortChoiceChanged(Context &ctx)
{
    const int n = ctx.form.vscComPort;
    return ctx.link().portNumber != n || PortDevicePath(ctx, n) != ctx.link().triedPath;
}

void ClosePort(Context &ctx)
{
    if (ctx.MSComm1().isOpen())
        ctx.MSComm1().close();
    ctx.st.PortOpen = false;
    ctx.link().lostPath.clear();
}

SendResult SendText(Context &ctx, const QString &text)
{
    SerialPort &port = ctx.MSComm1();
    if (!ctx.st.PortOpen || !port.isOpen())
        return SendResult::Failed;
    const QByteArray bytes = lineBytes(ctx, text);
    if (bytes.isEmpty() && !text.isEmpty())
        return SendResult::Failed; // nothing of it can go on the line
    port.clearError();
    if (port.write(bytes) != bytes.size())
        return SendResult::Failed;
    // Put the bytes on the line now rather than at the next event, and learn whether they went.
    port.flush();
    const SerialPort::SerialPortError error = port.error();
    if (!ctx.st.PortOpen || error == SerialPort::WriteError || error == SerialPort::ResourceError) {
        // A write into a dead device (a unit pulled out, perhaps already back under the same
        // path): the next check closes it and opens the device again.
        if (ctx.st.PortOpen)
            portLost(ctx);
        return SendResult::Failed;
    }
    Q_EMIT ctx.sent(text);
    return SendResult::Ok;
}

void OnReceive(Context &ctx)
{
    if (!ctx.MSComm1().isOpen())
        return;
    const QString s = decodeText(ctx.MSComm1().readAll(), TextEncoding::Cp932);
    QString &rx = ctx.st.RxBuffer;
    if (s.isEmpty() || s == u"\r"_s || s == u"\n"_s || s == u"\r\n"_s) {
        rx.clear();
    } else {
        rx += s;
        if (rx.size() > RxBufferLimit)
            rx.truncate(RxBufferLimit);
    }
    Q_EMIT ctx.received();
}

void WaitTicks(Context &ctx, int ms)
{
    waitFor(ctx, ms);
}

void WakeUp(Context &ctx)
{
    SendText(ctx, u"\r"_s);
    WaitTicks(ctx, ctx.st.WakeupTicks * 10);
}

bool PXCheck(Context &ctx)
{
    reopenLostPort(ctx);
    WakeUp(ctx);
    // A hang-up that went unnoticed until the wake-up wrote into the dead port: the unit may be
    // back on the same path already, so open it again now rather than fail every attempt.
    if (reopenLostPort(ctx))
        WakeUp(ctx);
    ctx.st.RxBuffer.clear();
    if (ctx.st.PortOpen)
        discardInput(ctx);

    // Only the first four characters count: a stray line at the head hides any later "Ok".
    auto answered = [&ctx] {
        ctx.st.RxBuffer.truncate(4);
        return ctx.st.RxBuffer.contains(u"Ok"_s);
    };
    bool result = false;
    bool reopened = false;
    for (int attempt = 0; attempt < CheckAttempts; ++attempt) {
        if (SendText(ctx, u"/c\r"_s) != SendResult::Ok) {
            // The same for a port found dead by an attempt, once per check: that attempt does
            // not count.
            if (!reopened && reopenLostPort(ctx)) {
                reopened = true;
                WakeUp(ctx);
                --attempt;
            }
            continue;
        }
        waitFor(ctx, CheckWaitMs, answered);
        if (answered()) {
            ctx.st.LinkStatus = LinkState::Connected;
            result = true;
            break;
        }
    }
    if (ctx.st.PortOpen)
        discardInput(ctx);
    if (!result) {
        ctx.st.LinkStatus = LinkState::NotConnected;
        if (ctx.st.ForceTx)
            ctx.st.LinkStatus = LinkState::Forced;
    }
    UpdateCaption(ctx);
    Q_EMIT ctx.checked(result);
    return result;
}
