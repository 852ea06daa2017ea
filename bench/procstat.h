#pragma once

#include <QtGlobal>

// CPU seconds (user + system) that a process has used so far, from /proc/<pid>/stat; -1 when
// the process is gone.
double cpuSeconds(qint64 pid);
