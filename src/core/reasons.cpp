#include "core/reasons.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <locale.h>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

struct Reason
{
    int error;
    const char16_t *japanese;
};

// The reasons a user meets with files and serial ports.
constexpr Reason Reasons[] = {
    { EACCES, u"アクセスする権限がありません" },
    { EPERM, u"この操作は許可されていません" },
    { ENOENT, u"ファイルまたはフォルダがありません" },
    { ENOTDIR, u"パスの途中がフォルダではありません" },
    { EISDIR, u"フォルダです" },
    { ENOSPC, u"ディスクに空きがありません" },
    { EDQUOT, u"ディスクの使用量の上限を超えています" },
    { EFBIG, u"ファイルが大きすぎます" },
    { EROFS, u"読み取り専用の場所です" },
    { EBUSY, u"ほかのプログラムが使用中です" },
    { EIO, u"入出力エラーが起きました" },
    { ENXIO, u"デバイスがありません" },
    { ENODEV, u"デバイスがありません" },
    { ENOTTY, u"シリアルポートではありません" },
    { EMFILE, u"開いているファイルが多すぎます" },
    { ENFILE, u"開いているファイルが多すぎます" },
    { ENAMETOOLONG, u"名前が長すぎます" },
    { ELOOP, u"シンボリックリンクが循環しています" },
    { EAGAIN, u"一時的に使えません" },
};

bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// The system's text for an error as it reads in the current locale and in the C locale (Qt
// gives some of them in English whatever the locale).
bool saysError(const QString &text, int error, locale_t cLocale)
{
    if (text.compare(QString::fromLocal8Bit(std::strerror(error)), Qt::CaseInsensitive) == 0)
        return true;
    return cLocale
        && text.compare(QString::fromLocal8Bit(strerror_l(error, cLocale)), Qt::CaseInsensitive)
        == 0;
}

} // namespace

QString japaneseReason(const QString &systemText)
{
    const QString text = systemText.trimmed();
    if (text.isEmpty() || !isAscii(text))
        return text;
    const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    QString japanese;
    for (const Reason &r : Reasons) {
        if (saysError(text, r.error, cLocale)) {
            japanese = QString::fromUtf16(r.japanese);
            break;
        }
    }
    if (cLocale)
        freelocale(cLocale);
    if (japanese.isEmpty())
        japanese = u"システムのエラーです"_s;
    return japanese + u"（"_s + text + u"）"_s;
}

} // namespace ravivar
