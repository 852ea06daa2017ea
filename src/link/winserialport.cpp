#include "link/winserialport.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <windows.h>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// An idle reader wakes this often to look whether it should stop.
constexpr DWORD ReadWaitMs = 200;
// How long a stop waits for a cancelled read or wait to end.
constexpr DWORD StopGraceMs = 1000;

// The reader's pending read and wait for a character, kept off its stack: where a cancel does not
// end them (under wine a read waits for the next character whatever the timeouts say), the
// reader stops without them and leaves them to the system.
struct ReaderIo
{
    OVERLAPPED read {};
    OVERLAPPED wait {};
    DWORD mask = 0;
    char buffer[512];
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

HANDLE handleOf(void *h)
{
    return static_cast<HANDLE>(h);
}

QString systemText(DWORD code)
{
    wchar_t *buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    QString text = n ? QString::fromWCharArray(buffer, int(n)).trimmed() : QString();
    LocalFree(buffer);
    return text.isEmpty() ? u"Windows error %1"_s.arg(code) : text;
}

QString deviceName(const QString &name)
{
    return name.startsWith(u"\\\\.\\"_s) ? name : u"\\\\.\\"_s + name;
}

} // namespace

WinSerialPort::WinSerialPort(QObject *parent)
    : QIODevice(parent)
    , m_handle(INVALID_HANDLE_VALUE)
{
}

WinSerialPort::~WinSerialPort()
{
    close();
}

// The line is always 9600 8N1 without flow control: the unit knows no other.
bool WinSerialPort::setBaudRate(BaudRate)
{
    return true;
}

bool WinSerialPort::setDataBits(DataBits)
{
    return true;
}

bool WinSerialPort::setParity(Parity)
{
    return true;
}

bool WinSerialPort::setStopBits(StopBits)
{
    return true;
}

bool WinSerialPort::setFlowControl(FlowControl)
{
    return true;
}

bool WinSerialPort::open(OpenMode mode)
{
    if (isOpen()) {
        setError(OpenError);
        return false;
    }
    const std::wstring device = deviceName(m_name).toStdWString();
    HANDLE h = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            setSystemError(DeviceNotFoundError, code);
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            setSystemError(PermissionError, code); // a COM port has one user at a time
            break;
        default:
            setSystemError(OpenError, code);
        }
        return false;
    }
    DCB dcb {};
    dcb.DCBlength = sizeof dcb;
    COMMTIMEOUTS timeouts {};
    // A read returns at once with what is there; the reader waits for bytes with WaitCommEvent.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutConstant = 2000;
    bool ok = GetCommState(h, &dcb);
    if (ok) {
        dcb.BaudRate = CBR_9600;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        ok = SetCommState(h, &dcb);
    }
    ok = ok && SetCommTimeouts(h, &timeouts) && SetCommMask(h, EV_RXCHAR);
    if (!ok) {
        const DWORD code = GetLastError();
        CloseHandle(h);
        setSystemError(code == ERROR_ACCESS_DENIED ? PermissionError : OpenError, code);
        return false;
    }
    PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    m_handle = h;
    m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
        QMutexLocker lock(&m_mutex);
        m_received.clear();
    }
    QIODevice::open(mode | QIODevice::Unbuffered);
    setError(NoError);
    m_stopping = false;
    m_reader = std::thread([this] { readLoop(); });
    return true;
}

void WinSerialPort::close()
{
    if (!isOpen() && m_handle == INVALID_HANDLE_VALUE)
        return;
    stopReader();
    if (m_handle != INVALID_HANDLE_VALUE)
        CloseHandle(handleOf(m_handle));
    m_handle = INVALID_HANDLE_VALUE;
    if (m_stopEvent)
        CloseHandle(handleOf(m_stopEvent));
    m_stopEvent = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        m_received.clear();
    }
    QIODevice::close();
}

void WinSerialPort::stopReader()
{
    if (!m_reader.joinable())
        return;
    m_stopping = true;
    SetEvent(handleOf(m_stopEvent));
    m_reader.join();
}

qint64 WinSerialPort::bytesAvailable() const
{
    QMutexLocker lock(&m_mutex);
    return m_received.size() + QIODevice::bytesAvailable();
}

bool WinSerialPort::clear(Direction directions)
{
    if (m_handle == INVALID_HANDLE_VALUE) {
        setError(NotOpenError);
        return false;
    }
    DWORD flags = 0;
    if (directions & Input) {
        flags |= PURGE_RXCLEAR;
        QMutexLocker lock(&m_mutex);
        m_received.clear();
    }
    if (directions & Output)
        flags |= PURGE_TXCLEAR;
    return PurgeComm(handleOf(m_handle), flags);
}

bool WinSerialPort::flush()
{
    return m_handle != INVALID_HANDLE_VALUE;
}

qint64 WinSerialPort::readData(char *data, qint64 maxSize)
{
    QMutexLocker lock(&m_mutex);
    const qint64 n = qMin(maxSize, qint64(m_received.size()));
    memcpy(data, m_received.constData(), size_t(n));
    m_received.remove(0, n);
    return n;
}

qint64 WinSerialPort::writeData(const char *data, qint64 maxSize)
{
    if (m_handle == INVALID_HANDLE_VALUE) {
        setError(NotOpenError);
        return -1;
    }
    OVERLAPPED ov {};
    ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD written = 0;
    const DWORD size = DWORD(qMin<qint64>(maxSize, MAXDWORD));
    bool ok = WriteFile(handleOf(m_handle), data, size, &written, &ov);
    if (!ok && GetLastError() == ERROR_IO_PENDING)
        ok = GetOverlappedResult(handleOf(m_handle), &ov, &written, TRUE);
    const DWORD code = ok ? 0 : GetLastError();
    CloseHandle(ov.hEvent);
    if (!ok) {
        // The device went away (an adapter pulled): as Qt Serial Port tells it.
        const bool gone = code == ERROR_ACCESS_DENIED || code == ERROR_BAD_COMMAND
            || code == ERROR_DEVICE_REMOVED || code == ERROR_GEN_FAILURE
            || code == ERROR_OPERATION_ABORTED || code == ERROR_INVALID_HANDLE;
        setSystemError(gone ? ResourceError : WriteError, code);
        return -1;
    }
    return qint64(written);
}

void WinSerialPort::setError(SerialPortError error, const QString &text)
{
    m_error = error;
    setErrorString(error == NoError ? QString() : text);
    Q_EMIT errorOccurred(error);
}

void WinSerialPort::setSystemError(SerialPortError error, unsigned long code)
{
    setError(error, systemText(DWORD(code)));
}

// The reader thread: waits for the next received character (WaitCommEvent), the stop event or
// its own timeout, then takes whatever waits on the line. What came in is handed over under the
// lock and told on the port's thread.
void WinSerialPort::readLoop()
{
    HANDLE h = handleOf(m_handle);
    auto *io = new ReaderIo;
    HANDLE events[] = { io->done, handleOf(m_stopEvent) };
    bool abandoned = false;
    // Waits for the pending operation; false when the reader stops and it does not end.
    auto ended = [&](OVERLAPPED &ov, DWORD waitMs) {
        const DWORD which = WaitForMultipleObjects(2, events, FALSE, waitMs);
        if (which == WAIT_OBJECT_0)
            return true;
        // Stopping, or a quiet line: given up. It ends at once on Windows; where it does not,
        // it ends with the next character, and a stop does not wait for that long.
        CancelIoEx(h, &ov);
        if (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0
            || WaitForSingleObject(io->done, StopGraceMs) == WAIT_OBJECT_0)
            return true;
        abandoned = true;
        return false;
    };
    DWORD failure = 0;
    while (!m_stopping && !failure) {
        // Everything that is there now; a read returns at once.
        for (;;) {
            io->read = {};
            io->read.hEvent = io->done;
            ResetEvent(io->done);
            DWORD got = 0;
            bool ok = ReadFile(h, io->buffer, sizeof io->buffer, &got, &io->read);
            if (!ok && GetLastError() == ERROR_IO_PENDING) {
                if (!ended(io->read, INFINITE))
                    break;
                ok = GetOverlappedResult(h, &io->read, &got, FALSE);
            }
            if (!ok) {
                failure = GetLastError();
                break;
            }
            if (got == 0)
                break;
            {
                QMutexLocker lock(&m_mutex);
                m_received.append(io->buffer, qsizetype(got));
            }
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (isOpen() && bytesAvailable() > 0)
                        Q_EMIT readyRead();
                },
                Qt::QueuedConnection);
        }
        if (failure || m_stopping || abandoned)
            break;
        io->wait = {};
        io->wait.hEvent = io->done;
        ResetEvent(io->done);
        if (!WaitCommEvent(h, &io->mask, &io->wait)) {
            const DWORD code = GetLastError();
            if (code != ERROR_IO_PENDING) {
                failure = code;
                break;
            }
            if (!ended(io->wait, ReadWaitMs))
                break;
            DWORD ignored = 0;
            if (!GetOverlappedResult(h, &io->wait, &ignored, FALSE)) {
                const DWORD code = GetLastError();
                if (code != ERROR_OPERATION_ABORTED)
                    failure = code;
            }
        }
    }
    if (!abandoned) {
        CloseHandle(io->done);
        delete io;
    }
    if (failure && !m_stopping && failure != ERROR_OPERATION_ABORTED) {
        QMetaObject::invokeMethod(
            this, [this, failure] { onReaderFailed(failure); }, Qt::QueuedConnection);
    }
}

void WinSerialPort::onReaderFailed(unsigned long code)
{
    if (isOpen())
        setSystemError(ResourceError, code);
}

} // namespace ravivar
