#include "core/dialogs.h"

namespace ravivar {

Dialogs::~Dialogs() = default;

} // namespace ravivar
