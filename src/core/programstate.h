#pragma once

#include "core/states.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace ravivar {

// The shared fields of the running program. "Integer" fields hold values of the signed 16-bit
// range; every conversion into them goes through toInteger, which clamps into that range.
struct ProgramState
{
    QString AppTitle;
    QDate Today;
    bool Connected = false;
    LinkState LinkStatus = LinkState::NotConnected;
    bool ForceTx = false;
};

} // namespace ravivar
