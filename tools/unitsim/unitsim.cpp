#include "unitsim.h"

UnitSim::UnitSim(QObject *parent) : QObject(parent) {}
UnitSim::~UnitSim() = default;

bool UnitSim::start()
{
    return false;
}

QString UnitSim::devicePath() const
{
    return m_path;
}
