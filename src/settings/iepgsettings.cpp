/*
 * Reads and writes the import settings and the station-to-macro table through readIniString and
 * writeIniString. Loading gives each key its default when the value is missing or bad. Saving
 * loads the current values first and writes only the keys that differ. The lookup and the write
 * both turn a station name into a key through stationKey, so a name written with escapes into a
 * CP932 file is found again under the same key.
 */
#include "settings/iepgsettings.h"

#include "core/context.h"
#include "core/textfile.h"
#include "settings/settings.h"
#include "settings/settingstable.h"

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// Each key its default when absent or unreadable.
int marginValue(const Context &ctx, const SettingKey &key)
{
    bool ok = false;
    const int n
        = readIniString(ctx, key.section.toString(), key.key.toString(), QString()).toInt(&ok);
    // Only a whole number from 0 to the key's max is accepted; "-1" or "abc" falls back to the
    // default.
    return ok && n >= 0 && n <= key.max ? n : key.defaultText.toInt();
}

QString nameValue(const Context &ctx, const SettingKey &key)
{
    const QString value = readIniString(ctx, key.section.toString(), key.key.toString(), QString());
    // An empty value counts as absent, so a blank key still gives the default name.
    return value.isEmpty() ? key.defaultText.toString() : value;
}

// A station's key in [STATIONS]. A CP932 settings file cannot hold every name: each character
// it lacks is kept as a character reference ("&#x113;"), and a "&#" of the name itself as
// "&#x26;#", so no two names share a key. A UTF-8 file holds every name as it is.
QString stationKey(const Context &ctx, const QString &station)
{
    const QString name = station.trimmed();
    // The file's encoding is read again on each call, so the key matches the file as it is now.
    const std::optional<TextFile> file = readTextFile(ctx.iniPath());
    if (!file || file->encoding != TextEncoding::Cp932)
        return name;
    const QList<uint> codes = name.toUcs4();
    QString key;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const char32_t code = codes.at(i);
        const QString ch = QString::fromUcs4(&code, 1);
        // An "&" that starts "&#" is escaped itself, so a name that already contains "&#x113;"
        // cannot collide with an escaped character.
        const bool escapeItself = code == u'&' && i + 1 < codes.size() && codes.at(i + 1) == u'#';
        // A character that changes after a CP932 round trip is one the file cannot hold.
        if (escapeItself
            || decodeText(encodeText(ch, TextEncoding::Cp932), TextEncoding::Cp932) != ch)
            key += u"&#x%1;"_s.arg(uint(code), 0, 16);
        else
            key += ch;
    }
    return key;
}

} // namespace

IepgSettings loadIepgSettings(const Context &ctx)
{
    using namespace setting;
    IepgSettings s;
    s.startMargin = marginValue(ctx, StartMargin);
    s.endMargin = marginValue(ctx, EndMargin);
    s.record = nameValue(ctx, Record);
    s.stop = nameValue(ctx, Stop);
    // Only an exact "0" after trimming turns the stop line off; any other text keeps it on.
    s.stopLine = readIniString(ctx, StopLine.section.toString(), StopLine.key.toString(),
                     StopLine.defaultText.toString())
                     .trimmed()
        != u"0"_s;
    return s;
}

bool saveIepgSettings(Context &ctx, const IepgSettings &settings)
{
    // Comparing with the file's current values keeps unchanged keys from being rewritten.
    const IepgSettings now = loadIepgSettings(ctx);
    bool ok = true;
    const auto put = [&](bool differs, const SettingKey &key, const QString &value) {
        if (differs)
            ok = writeIniString(ctx, key.section.toString(), key.key.toString(), value) && ok;
    };
    using namespace setting;
    put(now.startMargin != settings.startMargin, StartMargin,
        QString::number(settings.startMargin));
    put(now.endMargin != settings.endMargin, EndMargin, QString::number(settings.endMargin));
    put(now.record != settings.record, Record, settings.record);
    put(now.stop != settings.stop, Stop, settings.stop);
    put(now.stopLine != settings.stopLine, StopLine, settings.stopLine ? u"1"_s : u"0"_s);
    return ok;
}

std::optional<QString> stationMacro(const Context &ctx, const QString &station)
{
    // A blank name, or one containing "=", cannot be a key, so no lookup is tried.
    if (station.trimmed().isEmpty() || station.contains(u'='))
        return std::nullopt;
    // A value no file holds stands for "not there".
    const QString absent = u"\u0001"_s;
    const QString macro = readIniString(
        ctx, setting::StationsSection.toString(), stationKey(ctx, station), absent, WholeValue);
    if (macro == absent)
        return std::nullopt;
    return macro;
}

bool rememberStation(Context &ctx, const QString &station, const QString &macro)
{
    const QString key = station.trimmed();
    // A name starting with "[" or ";" would read back as a section or comment line.
    if (key.isEmpty() || key.contains(u'=') || key.startsWith(u'[') || key.startsWith(u';'))
        return false;
    return writeIniString(
        ctx, setting::StationsSection.toString(), stationKey(ctx, key), macro.trimmed());
}

} // namespace ravivar
