#pragma once

#include "core/transmitter.h"

#include <optional>

namespace ravivar {

class Context;

// The transmitter's settings when it is lircd, else nullopt: where the checks of lircd's button
// names read the settings.
std::optional<TransmitterSettings> lircTransmitter(const Context &ctx);

// How long the checks of button names wait for lircd to answer.
constexpr int LircNamesMs = 3000;

} // namespace ravivar
