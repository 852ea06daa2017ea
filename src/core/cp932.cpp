#include "core/cp932.h"

#include "core/cp932forms.h"
#include "core/textfile.h"

#include <cerrno>
#include <iconv.h>

namespace ravivar {

namespace {

// Converts with iconv, putting `replacement` in place of every sequence it cannot convert, so
// that broken or binary input never stops the program.
QByteArray convert(
    const char *to, const char *from, const QByteArray &in, const QByteArray &replacement)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return {};
    QByteArray out;
    out.reserve(in.size() * 2 + 16);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    char buf[4096];
    while (srcLeft > 0) {
        char *dst = buf;
        size_t dstLeft = sizeof buf;
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, qsizetype(dst - buf));
        if (r == size_t(-1)) {
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL: skip one unit of input and mark the spot.
            out.append(replacement);
            const size_t skip = 1;
            src += skip;
            srcLeft -= skip;
            if (qstrcmp(from, "UTF-8") == 0) {
                // skip the continuation bytes of the character that could not be converted
                while (srcLeft > 0 && (uchar(*src) & 0xC0) == 0x80) {
                    ++src;
                    --srcLeft;
                }
            }
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace

QString decodeCp932(const QByteArray &bytes)
{
    return QString::fromUtf8(convert("UTF-8", "CP932", bytes, "\xEF\xBF\xBD"));
}

QByteArray encodeCp932(const QString &text)
{
    // The JIS forms go in as the CP932 forms, whatever the C library's own table makes of them.
    return convert("CP932", "UTF-8", cp932Form(text).toUtf8(), "?");
}

bool cp932Available()
{
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == iconv_t(-1))
        return false;
    iconv_close(cd);
    return true;
}

} // namespace ravivar
