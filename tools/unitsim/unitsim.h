#pragma once

#include <QObject>
#include <QString>

// A simulated transmitter unit on a pseudo-terminal.
class UnitSim : public QObject
{
    Q_OBJECT

public:
    explicit UnitSim(QObject *parent = nullptr);
    ~UnitSim() override;

    bool start();
    QString devicePath() const;

private:
    QString m_path;
};
