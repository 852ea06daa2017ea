#pragma once

#include <QString>
#include <windows.h>

namespace ravivar {

// Windows' own text for an error code, in the system's language; the number when it has none.
inline QString windowsErrorText(DWORD code)
{
    wchar_t *buf = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&buf), 0, nullptr);
    QString text = n ? QString::fromWCharArray(buf, int(n)).trimmed() : QString();
    LocalFree(buf);
    return text.isEmpty() ? QStringLiteral("エラー ") + QString::number(code) : text;
}

} // namespace ravivar
