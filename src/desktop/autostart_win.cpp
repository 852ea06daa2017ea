/*
 * Keeps the Run value under HKCU that starts this program at logon. command builds the quoted path
 * with --minimized, and setEnabled writes or deletes it. enabled reads the value back and compares
 * the program it names with this executable, ignoring case. runValue asks the registry twice:
 * first for the size, then for the text.
 */
#include "desktop/autostart.h"

#include "desktop/windowserror_win.h"

#include <QCoreApplication>
#include <QDir>
#include <windows.h>

namespace ravivar::autostart {

namespace {

const wchar_t RunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t ValueName[] = L"ravivar";

// The value's text; empty when there is none.
QString runValue()
{
    DWORD bytes = 0;
    // REG_SZ and REG_EXPAND_SZ are both accepted. RRF_NOEXPAND returns an expand-string as stored,
    // without substituting its variables.
    if (RegGetValueW(HKEY_CURRENT_USER, RunKey, ValueName,
            RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, nullptr, &bytes)
        != ERROR_SUCCESS)
        return {};
    // One wchar_t beyond the reported size keeps the buffer terminated even when the stored data
    // is not.
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, RunKey, ValueName,
            RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, text.data(), &bytes)
        != ERROR_SUCCESS)
        return {};
    return QString::fromWCharArray(text.c_str());
}

// The program that a command line starts: the quoted first word, or the text up to a blank.
QString programOf(const QString &commandLine)
{
    const QString line = commandLine.trimmed();
    if (line.startsWith(u'"')) {
        const qsizetype end = line.indexOf(u'"', 1);
        // An unclosed quote takes the rest of the line.
        return end < 0 ? line.mid(1) : line.mid(1, end - 1);
    }
    const qsizetype blank = line.indexOf(u' ');
    // Unquoted, a path containing a blank is cut at it: C:\Program Files\x.exe gives C:\Program.
    return blank < 0 ? line : line.left(blank);
}

} // namespace

bool available()
{
    return true;
}

QString command()
{
    return u'"' + QDir::toNativeSeparators(QCoreApplication::applicationFilePath())
        + QStringLiteral("\" --minimized");
}

bool enabled()
{
    const QString value = runValue();
    // fromNativeSeparators and cleanPath bring the stored path to the '/' form that
    // applicationFilePath returns.
    return !value.isEmpty()
        && QDir::cleanPath(QDir::fromNativeSeparators(programOf(value)))
               .compare(QCoreApplication::applicationFilePath(), Qt::CaseInsensitive)
        == 0;
}

bool setEnabled(bool on, QString *error)
{
    HKEY key = nullptr;
    // Opens the Run key, creating it when missing, with the rights both branches need.
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, RunKey, 0, nullptr, 0,
        KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        if (on) {
            const std::wstring text = command().toStdWString();
            status = RegSetValueExW(key, ValueName, 0, REG_SZ,
                reinterpret_cast<const BYTE *>(text.c_str()),
                DWORD((text.size() + 1) * sizeof(wchar_t)));
        } else {
            status = RegDeleteValueW(key, ValueName);
            // Removing a value that is not there counts as success, so switching off twice is not
            // an error.
            if (status == ERROR_FILE_NOT_FOUND)
                status = ERROR_SUCCESS;
        }
        RegCloseKey(key);
    }
    if (status != ERROR_SUCCESS && error)
        *error = windowsErrorText(DWORD(status));
    return status == ERROR_SUCCESS;
}

} // namespace ravivar::autostart
