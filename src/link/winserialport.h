#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QMutex>
#include <QString>
#include <atomic>
#include <thread>

namespace ravivar {

// A serial port on Windows (Win32 COM device) with the part of Qt Serial Port's interface that
// the link uses, so the link reads the same on both systems. Opened with overlapped I/O: a reader
// thread waits for incoming bytes and tells of them on the port's own thread (readyRead), so the
// window never waits on the line.
class WinSerialPort : public QIODevice
{
    Q_OBJECT

public:
    enum SerialPortError {
        NoError,
        DeviceNotFoundError,
        PermissionError,
        OpenError,
        WriteError,
        ReadError,
        ResourceError,
        UnsupportedOperationError,
        UnknownError,
        TimeoutError,
        NotOpenError
    };
    Q_ENUM(SerialPortError)
    enum BaudRate { Baud9600 = 9600 };
    enum DataBits { Data8 = 8 };
    enum Parity { NoParity };
    enum StopBits { OneStop = 1 };
    enum FlowControl { NoFlowControl };
    enum Direction { Input = 1, Output = 2, AllDirections = Input | Output };

    explicit WinSerialPort(QObject *parent = nullptr);
    ~WinSerialPort() override;

    // "COM3" or a full device name ("\\.\COM12"); a bare name gets the device prefix.
    void setPortName(const QString &name) { m_name = name; }
    QString portName() const { return m_name; }
    bool setBaudRate(BaudRate rate);
    bool setDataBits(DataBits bits);
    bool setParity(Parity parity);
    bool setStopBits(StopBits bits);
    bool setFlowControl(FlowControl flow);

    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

    // Drops what waits in the given direction, in this object and in the system's queue.
    bool clear(Direction directions = AllDirections);
    // Writes are put on the line at once; there is nothing left to push.
    bool flush();

    SerialPortError error() const { return m_error; }
    void clearError() { setError(NoError); }

Q_SIGNALS:
    void errorOccurred(WinSerialPort::SerialPortError error);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    void setError(SerialPortError error, const QString &text = {});
    void setSystemError(SerialPortError error, unsigned long code);
    void readLoop();
    void stopReader();
    void onReaderFailed(unsigned long code);

    QString m_name;
    void *m_handle = nullptr; // INVALID_HANDLE_VALUE stands for closed
    void *m_stopEvent = nullptr;
    std::thread m_reader;
    std::atomic_bool m_stopping { false };
    mutable QMutex m_mutex; // guards m_received
    QByteArray m_received;
    SerialPortError m_error = NoError;
};

} // namespace ravivar
