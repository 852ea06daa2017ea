#pragma once

#include "core/states.h"
#include "core/told.h"
#include "core/transmitter.h"
#include "link/irdevice.h"
#include "link/lircclient.h"
#include "link/serialport.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace ravivar {

class Context;

// The link to the unit: it owns the serial port, what came in on it, which device it opened
// or lost, and tells of every text sent, every answer received and every check. Made once, as a
// child of its context, by the composition root (execution/owners.h), and handed to whoever
// sends, waits or checks.
class Link : public QObject
{
    Q_OBJECT

public:
    // The link of a context, with its handlers, a child of it: made once, by the composition root
    // (makeOwners).
    explicit Link(Context &ctx);
    ~Link() override;

    SerialPort &port() { return m_port; }
    const SerialPort &port() const { return m_port; }
    // What came in since the buffer was last emptied, at most RxBufferLimit characters.
    const QString &rxBuffer() const { return m_rxBuffer; }
    // The port number last tried by open (0: never), and the devices it opened, lost or tried.
    int portNumber() const { return m_portNumber; }
    const QString &openPath() const { return m_openPath; }
    const QString &lostPath() const { return m_lostPath; } // empty when none is lost
    const QString &triedPath() const { return m_triedPath; }
    // Texts go out in CP932 when the system can convert to it, else as plain ASCII only.
    bool cp932() const { return m_cp932; }
    void setCp932(bool cp932) { m_cp932 = cp932; }

    // (Re)opens port number n, 9600 8N1, no flow control; what to tell when it does not open.
    std::optional<Told> open(int portNumber);
    // Whether port number n is another choice than open last tried: another number, or another
    // device for the same number in [PORTS].
    bool choiceChanged(int portNumber) const;
    void close();
    // After a resume the device may have gone and come back under the open port unnoticed:
    // closes it so that the next check opens the same device again, as after a replug.
    void forgetOpenPort();
    // Ok when written to the open port; Failed (nothing written) when it is closed or the write
    // fails.
    SendResult send(const QString &text);
    // The next text sent leaves no sooner than this moment of the wall clock (microseconds since
    // the epoch), waited for awake: a scheduled run woken a hair before its second gets ready
    // and holds its first byte to the second. 0 holds nothing.
    void holdNextByteUntil(qint64 epochUs) { m_holdUntilUs = epochUs; }
    // Waits ms milliseconds while every event is handled, sleeping until its own deadline; a wait
    // started inside another does not shorten the outer one. 0 or less handles waiting events
    // once.
    void wait(int ms) { waitFor(ms, {}); }
    // A lone carriage return, then WakeupTicks hundredths.
    void wakeUp();
    // Up to five "/c" attempts of 300 ms; true when "Ok" is among the first four characters
    // received.
    bool check();
    // The receive handler: reads all waiting characters into the receive buffer; a bare line
    // break (CR, LF or CRLF alone) or nothing at all empties it instead.
    void onReceive();
    // With TRANSMITTER=lirc or kernel: why the last check or send through lircd or the kernel's
    // device failed (empty when none did), and why the last send was refused (lircd's own text).
    const QString &trouble() const { return m_trouble; }
    const QString &sendError() const { return m_sendError; }
    // The kernel's IR device the link drives with TRANSMITTER=kernel (the system's unless a test
    // gives a stand-in); the one it had is closed.
    void setIrDevice(std::unique_ptr<IrDevice> device);
    // The port (lircd's connection, the IR device) is open and usable: false after a loss until
    // it is opened again.
    bool portOpen() const { return m_portOpen; }
    // The unit answered the last check (false before the first and once the port is lost).
    bool answered() const { return m_answer.value_or(false); }
    // The last check's answer; nullopt while nothing has been checked.
    std::optional<bool> lastAnswer() const { return m_answer; }
    // Forced sending (FORCETX): entries send whether or not the unit answers.
    bool forcedSending() const { return m_forcedSending; }
    void setForcedSending(bool forced) { m_forcedSending = forced; }
    // What the caption and the notices show: connected when the unit answered, else forced
    // sending or not connected.
    LinkState state() const;
    // A check's answer taken in: the caption made anew, answerChanged when it differs from the
    // last, then checked. Every check ends here; tests stand it in for a unit.
    void takeAnswer(bool answered);

Q_SIGNALS:
    // The receive handler has updated the receive buffer, so a check's wait can end the moment
    // the answer is in.
    void received();
    // Every text that went out to the unit; every check's answer, and false the moment the
    // open port is found gone (an error, a hang-up, its device node removed).
    void sent(const QString &text);
    void checked(bool answered);
    // The answer differs from the one before it (nullopt: the first check), told before checked.
    void answerChanged(std::optional<bool> before, bool answered);
    // The run is cut short (RunGuard::cut): every wait under way ends now.
    void waitsCut();

private:
    bool openDevice(const QString &path);
    QByteArray lineBytes(const QString &text) const;
    void discardInput();
    void settle();
    void portLost();
    void onPortError(SerialPort::SerialPortError error);
    bool reopenLostPort();
    void tellLost();
    void watchDevice(const QString &path);
    void onDeviceFolderChanged();
    void tryReturn();
    void waitFor(int ms, const std::function<bool()> &ended);
    // The lircd kind (lirclink.cpp): connect is its wake, VERSION and LIST its check,
    // SEND_ONCE its send.
    bool lirc() const;
    QString lircTarget() const;
    std::optional<Told> lircOpen();
    bool lircConnect();
    std::optional<LircReply> lircRequest(const QString &command, int ms);
    void lircDropped();
    std::optional<std::pair<QString, QString>> mappedCode(
        const QString &text, bool open, const QString &notOpen, SendResult &done);
    SendResult lircSend(const QString &text);
    bool lircCheck();
    // The kernel's device (the kernel section of link.cpp): open, LIRC_GET_FEATURES and
    // LIRC_SET_SEND_MODE its connect and check, one struct lirc_scancode its send.
    bool kernel() const;
    std::optional<Told> kernelOpen();
    bool kernelConnect();
    bool kernelReady();
    void kernelLost(int error);
    void kernelFolderChanged();
    SendResult kernelSend(const QString &text);
    bool kernelCheck();

    Context &m_ctx;
    SerialPort m_port;
    QString m_rxBuffer;
    int m_portNumber = 0;
    QString m_openPath;
    QString m_lostPath;
    QString m_triedPath;
    bool m_cp932 = false;
    qint64 m_holdUntilUs = 0;
    // The folder of the open or lost device: its node going or coming back is seen at once.
    QFileSystemWatcher m_deviceWatch;
    QTimer m_returnTimer; // a device node back: the port reopened and the unit checked
    int m_returnTries = 0;
    bool m_lostTold = false; // the loss of the open port has been told
    bool m_portOpen = false;
    std::optional<bool> m_answer;
    bool m_forcedSending = false;
    LircClient m_lirc;
    std::unique_ptr<IrDevice> m_irDevice;
    TransmitterKind m_openedKind = TransmitterKind::Serial; // the kind of the last open
    bool m_kernelWatched = false; // the kernel's device had a node to watch when it opened
    QString m_trouble;
    QString m_sendError;
};

// ---- Serial link -------------------------------------------------------------------------------
// The device behind port number n (1-8): the one [PORTS] names for it, else /dev/ttyS<n-1>.
QString portDevicePath(const Context &ctx, int n);
// Why a port did not open, told so that the user knows what to do.
enum class PortTrouble { InUse, NoPermission, NoDevice, Other };
struct PortHolder
{
    qint64 pid = 0;
    QString name; // empty when unknown
};
// "COMnポートが開けません", then the device and the reason: in use (by the process of the lock
// file, when there is one), no permission (the dialout group), no such device (the [PORTS]
// section of the settings file), or the system's own reason.
QString portOpenFailureText(const Context &ctx, int n, const QString &path, PortTrouble trouble,
    const std::optional<PortHolder> &holder, const QString &systemReason);
// The receive buffer keeps at most this many characters (its head: the check only reads the first
// four).
inline constexpr qsizetype RxBufferLimit = 1024;

} // namespace ravivar
