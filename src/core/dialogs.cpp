#include "core/dialogs.h"

#include <QDebug>

namespace ravivar {

Dialogs::~Dialogs() = default;

int Dialogs::choose(const QString &, const QString &, const QStringList &, int escape)
{
    return escape;
}

void NoOneToAsk::message(const QString &text, const QString &)
{
    // A box no one sees: left in the program's output rather than lost.
    qWarning().noquote() << text;
}

bool NoOneToAsk::okCancel(const QString &, const QString &)
{
    return false;
}

bool NoOneToAsk::yesNo(const QString &, const QString &)
{
    return false;
}

std::optional<QString> NoOneToAsk::openFile(const QString &, const QString &, const QString &)
{
    return std::nullopt;
}

} // namespace ravivar
