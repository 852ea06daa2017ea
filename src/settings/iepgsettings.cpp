#include "settings/iepgsettings.h"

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
    const QString macro = readIniString(ctx, u"STATIONS"_s, station.trimmed(), absent, WholeValue);
    if (macro == absent)
        return std::nullopt;
    return macro;
}

bool rememberStation(Context &ctx, const QString &station, const QString &macro)
{
    const QString key = station.trimmed();
    if (key.isEmpty() || key.contains(u'=') || key.startsWith(u'[') || key.startsWith(u';'))
        return false;
    return writeIniString(ctx, u"STATIONS"_s, key, macro.trimmed());
}

} // namespace ravivar
