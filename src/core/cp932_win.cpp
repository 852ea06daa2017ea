#include "core/cp932.h"

#include "core/cp932forms.h"
#include "core/textfile.h"

#include <limits>
#include <windows.h>

namespace ravivar {

namespace {

constexpr UINT Cp932 = 932;

// One whole conversion; false when a sequence in it cannot be read.
bool decodeStrict(const char *bytes, int size, QString &out)
{
    if (size == 0)
        return true;
    const int n = MultiByteToWideChar(Cp932, MB_ERR_INVALID_CHARS, bytes, size, nullptr, 0);
    if (n <= 0)
        return false;
    const qsizetype at = out.size();
    out.resize(at + n);
    MultiByteToWideChar(
        Cp932, MB_ERR_INVALID_CHARS, bytes, size, reinterpret_cast<wchar_t *>(out.data() + at), n);
    return true;
}

} // namespace

QString decodeCp932(const QByteArray &bytes)
{
    QString out;
    if (bytes.size() > std::numeric_limits<int>::max())
        return out;
    if (decodeStrict(bytes.constData(), int(bytes.size()), out))
        return out;
    // Character by character, so that only what cannot be read is marked.
    out.clear();
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const bool lead = IsDBCSLeadByteEx(Cp932, BYTE(bytes.at(i))) && i + 1 < n;
        const int size = lead ? 2 : 1;
        if (!decodeStrict(bytes.constData() + i, size, out))
            out += QChar::ReplacementCharacter;
        // A lead byte whose second byte is no trail byte: the second one is read afresh.
        i += (lead && out.endsWith(QChar::ReplacementCharacter)) ? 1 : size;
    }
    return out;
}

QByteArray encodeCp932(const QString &input)
{
    if (input.isEmpty() || input.size() > std::numeric_limits<int>::max())
        return {};
    // A character beyond the BMP (none is in CP932) becomes one '?', as iconv makes it, not two.
    // The JIS forms go in as the CP932 forms: the system's table gives '?' for some of them.
    QString text = cp932Form(input);
    for (qsizetype i = text.size() - 1; i > 0; --i) {
        if (text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate()) {
            text.replace(i - 1, 2, QChar::ReplacementCharacter);
            --i;
        }
    }
    const auto *wide = reinterpret_cast<const wchar_t *>(text.utf16());
    const int size = int(text.size());
    const int n = WideCharToMultiByte(Cp932, 0, wide, size, nullptr, 0, "?", nullptr);
    if (n <= 0)
        return {};
    QByteArray out(n, Qt::Uninitialized);
    WideCharToMultiByte(Cp932, 0, wide, size, out.data(), n, "?", nullptr);
    return out;
}

bool cp932Available()
{
    CPINFO info;
    return GetCPInfo(Cp932, &info) != 0;
}

} // namespace ravivar
