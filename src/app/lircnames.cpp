/*
 * Returns the transmitter settings only when the transmitter is lircd, otherwise nullopt.
 */
#include "app/lircnames.h"

#include "core/context.h"

namespace ravivar {

std::optional<TransmitterSettings> lircTransmitter(const Context &ctx)
{
    if (!ctx.settings().transmitter.lirc())
        return std::nullopt;
    return ctx.settings().transmitter;
}

} // namespace ravivar
