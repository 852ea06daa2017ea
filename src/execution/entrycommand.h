#pragma once

#include <QString>

class Context;

// Runs one command of an entry whose comment (NextComment as the entry began) is held in
// comment: step mode is read from it and the names of unresolved commands are added to it.
void RunEntryCommand(Context &ctx, const QString &command, QString &comment);
