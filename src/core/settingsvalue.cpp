/*
 * Both ways of changing the value emit changed() afterwards, even when nothing actually differs.
 */
#include "core/settingsvalue.h"

namespace ravivar {

void SettingsOwner::replace(const Settings &value)
{
    m_value = value;
    Q_EMIT changed();
}

void SettingsOwner::change(const std::function<void(Settings &)> &edit)
{
    edit(m_value);
    Q_EMIT changed();
}

} // namespace ravivar
