/*
 * Derives the error file's path by appending ".ERR" to the reservation path as given, unchanged
 * otherwise.
 */
#include "execution/execution.h"

#include "core/context.h"

void LoadMacros(Context &) {}
void RunCommand(Context &, const QString &, int) {}
void RunEntry(Context &) {}
void ManualRun(Context &, const QString &) {}
void CheckList(Context &) {}
QString ErrorFilePath(const QString &reservPath)
{
    return reservPath + QStringLiteral(".ERR");
}
