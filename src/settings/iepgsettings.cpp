#include "settings/iepgsettings.h"

#include "core/context.h"
#include "core/textfile.h"
#include "settings/settings.h"

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

const QString Section = u"IEPG"_s;

int marginValue(const Context &ctx, const QString &key, int fallback)
{
    bool ok = false;
    const int n = readIniString(ctx, Section, key, QString()).toInt(&ok);
    return ok && n >= 0 && n <= IepgMarginLimit ? n : fallback;
}

QString nameValue(const Context &ctx, const QString &key, const QString &fallback)
{
    const QString value = readIniString(ctx, Section, key, QString());
    return value.isEmpty() ? fallback : value;
}

// A station's key in [STATIONS]. A CP932 settings file cannot hold every name: each character
// it lacks is kept as a character reference ("&#x113;"), and a "&#" of the name itself as
// "&#x26;#", so no two names share a key. A UTF-8 file holds every name as it is.
QString stationKey(const Context &ctx, const QString &station)
{
    const QString name = station.trimmed();
    const std::optional<TextFile> file = readTextFile(ctx.st.IniPath);
    if (!file || file->encoding != TextEncoding::Cp932)
        return name;
    const QList<uint> codes = name.toUcs4();
    QString key;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const char32_t code = codes.at(i);
        const QString ch = QString::fromUcs4(&code, 1);
        const bool escapeItself = code == u'&' && i + 1 < codes.size() && codes.at(i + 1) == u'#';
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
    const IepgSettings defaults;
    IepgSettings s;
    s.startMargin = marginValue(ctx, u"STARTMARGIN"_s, defaults.startMargin);
    s.endMargin = marginValue(ctx, u"ENDMARGIN"_s, defaults.endMargin);
    s.record = nameValue(ctx, u"RECORD"_s, defaults.record);
    s.stop = nameValue(ctx, u"STOP"_s, defaults.stop);
    s.stopLine = readIniString(ctx, Section, u"STOPLINE"_s, u"1"_s).trimmed() != u"0"_s;
    return s;
}

bool saveIepgSettings(Context &ctx, const IepgSettings &settings)
{
    const IepgSettings now = loadIepgSettings(ctx);
    bool ok = true;
    const auto put = [&](bool differs, const QString &key, const QString &value) {
        if (differs)
            ok = writeIniString(ctx, Section, key, value) && ok;
    };
    put(now.startMargin != settings.startMargin, u"STARTMARGIN"_s,
        QString::number(settings.startMargin));
    put(now.endMargin != settings.endMargin, u"ENDMARGIN"_s, QString::number(settings.endMargin));
    put(now.record != settings.record, u"RECORD"_s, settings.record);
    put(now.stop != settings.stop, u"STOP"_s, settings.stop);
    put(now.stopLine != settings.stopLine, u"STOPLINE"_s, settings.stopLine ? u"1"_s : u"0"_s);
    return ok;
}

std::optional<QString> stationMacro(const Context &ctx, const QString &station)
{
    if (station.trimmed().isEmpty() || station.contains(u'='))
        return std::nullopt;
    // A value no file holds stands for "not there".
    const QString absent = u"\u0001"_s;
    const QString macro
        = readIniString(ctx, u"STATIONS"_s, stationKey(ctx, station), absent, WholeValue);
    if (macro == absent)
        return std::nullopt;
    return macro;
}

bool rememberStation(Context &ctx, const QString &station, const QString &macro)
{
    const QString key = station.trimmed();
    if (key.isEmpty() || key.contains(u'=') || key.startsWith(u'[') || key.startsWith(u';'))
        return false;
    return writeIniString(ctx, u"STATIONS"_s, stationKey(ctx, key), macro.trimmed());
}

} // namespace ravivar
