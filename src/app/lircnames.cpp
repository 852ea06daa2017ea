#include "app/lircnames.h"

#include "core/context.h"

namespace ravivar {

std::optional<TransmitterSettings> lircTransmitter(const Context &ctx)
{
    if (!ctx.st.Transmitter.lirc())
        return std::nullopt;
    return ctx.st.Transmitter;
}

} // namespace ravivar
