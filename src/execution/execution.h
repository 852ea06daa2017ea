#pragma once

#include <QString>

class Context;

// ---- Macro file and command interpreter ---------------------------------------------------------
void LoadMacros(Context &ctx);
void RunCommand(Context &ctx, const QString &command, int depth = 0);

// ---- Entry execution and log ---------------------------------------------------------------------
void RunEntry(Context &ctx);
void ManualRun(Context &ctx, const QString &text);

// ---- List check ------------------------------------------------------------------------------------
void CheckList(Context &ctx);
// The error file beside the reservation file: list.lst -> list.ERR, a name without a dot + ".ERR".
QString ErrorFilePath(const QString &reservPath);
