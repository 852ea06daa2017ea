#include "core/dialogs.h"

namespace ravivar {

Dialogs::~Dialogs() = default;

int Dialogs::choose(const QString &, const QString &, const QStringList &, int escape)
{
    return escape;
}

} // namespace ravivar
