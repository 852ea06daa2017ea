#include "settings/settings.h"

#include "core/context.h"
#include "core/filelock.h"
#include "core/textfile.h"
#include "core/textops.h"
#include "core/titles.h"
#include "settings/configfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <functional>
#include <optional>

namespace ravivar {

using namespace Qt::StringLiterals;

// ---- The profile-string layer ------------------------------------------------------------------

namespace {

// Section headers, keys and values are cut free of blanks and tabs, as hand-edited files have both.
QStringView trimBlanksAndTabs(QStringView t)
{
    qsizetype b = 0;
    qsizetype e = t.size();
    while (b < e && (t.at(b) == u' ' || t.at(b) == u'\t'))
        ++b;
    while (e > b && (t.at(e - 1) == u' ' || t.at(e - 1) == u'\t'))
        --e;
    return t.mid(b, e - b);
}

// The name of a section header line ("[NAME]"), or nullopt for any other line.
std::optional<QStringView> sectionName(QStringView line)
{
    const QStringView t = trimBlanksAndTabs(line);
    if (!t.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = t.indexOf(u']');
    return trimBlanksAndTabs(close < 0 ? t.mid(1) : t.mid(1, close - 1));
}

// The key of a KEY=value line, or nullopt for a line without "=".
std::optional<QStringView> keyName(QStringView line)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    return trimBlanksAndTabs(line.left(eq));
}

bool sameName(QStringView a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

struct KeyPlace
{
    qsizetype section = -1; // index of the section's header line
    qsizetype lastEntry = -1; // the last non-blank line of the section
    qsizetype key = -1; // index of the key's line
};

// Where section and key stand in the lines: the first matching section, its first matching key.
KeyPlace findKey(const QStringList &lines, const QString &section, const QString &key)
{
    KeyPlace place;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (const auto name = sectionName(line)) {
            if (place.section >= 0)
                break;
            if (sameName(*name, section))
                place.section = place.lastEntry = i;
            continue;
        }
        if (place.section < 0)
            continue;
        if (!trimBlanksAndTabs(line).isEmpty())
            place.lastEntry = i;
        const auto name = keyName(line);
        if (name && sameName(*name, key)) {
            place.key = i;
            break;
        }
    }
    return place;
}

QString unquoted(QStringView value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')
        && value.back() == value.front())
        return value.mid(1, value.size() - 2).toString();
    return value.toString();
}

// The bytes one character (a code point) takes in the Japanese code page, whatever the file's
// own encoding: ASCII and half-width katakana one, every other character two. A value the
// program wrote itself into a UTF-8 file then reads back as it would from a CP932 one.
qsizetype codePageSize(QStringView character)
{
    const char16_t u = character.front().unicode();
    return u < 0x80 || (u >= 0xFF61 && u <= 0xFF9F) ? 1 : 2;
}

// At most maxBytes bytes of the encoding, never cutting a character in two.
QString cutToBytes(const QString &value, qsizetype maxBytes)
{
    if (maxBytes <= 0)
        return QString();
    qsizetype used = 0;
    qsizetype i = 0;
    while (i < value.size()) {
        const qsizetype len = value.at(i).isHighSurrogate() && i + 1 < value.size()
                && value.at(i + 1).isLowSurrogate()
            ? 2
            : 1;
        const qsizetype bytes = codePageSize(QStringView(value).mid(i, len));
        if (used + bytes > maxBytes)
            break;
        used += bytes;
        i += len;
    }
    return value.left(i);
}

} // namespace

namespace {

// The value of key in section of the file's lines, as readIniString gives it.
QString profileValue(const std::optional<TextFile> &file, const QString &section,
    const QString &key, const QString &defaultValue, int size)
{
    const auto cut = [size](const QString &value) {
        return size == WholeValue ? value : cutToBytes(value, size - 1);
    };
    if (!file)
        return cut(defaultValue);
    const KeyPlace place = findKey(file->lines, section, key);
    if (place.key < 0)
        return cut(defaultValue);
    const QString &line = file->lines.at(place.key);
    const QStringView value = trimBlanksAndTabs(QStringView(line).mid(line.indexOf(u'=') + 1));
    return cut(unquoted(value));
}

// Sets key in section of the lines, creating section or key as needed; false when the line
// was already so.
bool setProfileValue(
    TextFile &file, const QString &section, const QString &key, const QString &value)
{
    // A line break in the value would split the line in two.
    QString text = value;
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    const QString entry = key + u'=' + text;

    const KeyPlace place = findKey(file.lines, section, key);
    if (place.key >= 0) {
        if (file.lines.at(place.key) == entry)
            return false;
        file.lines[place.key] = entry;
    } else if (place.section >= 0) {
        file.lines.insert(place.lastEntry + 1, entry);
    } else {
        file.lines.append(u'[' + section + u']');
        file.lines.append(entry);
    }
    return true;
}

// The settings file as it stands, for changing: empty when there is none yet, nullopt when it
// exists but cannot be read (such a file is never replaced).
std::optional<TextFile> fileToChange(const QString &path)
{
    if (!fileExists(path))
        return TextFile();
    return readTextFile(path);
}

} // namespace

QString readIniString(const Context &ctx, const QString &section, const QString &key,
    const QString &defaultValue, int size)
{
    return profileValue(readTextFile(ctx.st.IniPath), section, key, defaultValue, size);
}

namespace {

// Changes the settings file under its lock: change edits its lines and tells whether it changed
// any, and only then is the file written. False when it cannot be locked, read or written.
bool changeIniFile(Context &ctx, const std::function<bool(TextFile &)> &change)
{
    // Another process (an import, the service) may change the file at the same moment.
    FileLock lock(ctx.st.IniPath);
    if (!lock.lock())
        return false;
    std::optional<TextFile> file = fileToChange(ctx.st.IniPath);
    if (!file)
        return false;
    if (!change(*file))
        return true;
    return writeTextFile(ctx.st.IniPath, file->lines, file->encoding);
}

} // namespace

bool writeIniString(Context &ctx, const QString &section, const QString &key, const QString &value)
{
    return changeIniFile(
        ctx, [&](TextFile &file) { return setProfileValue(file, section, key, value); });
}

// Folders that hold installed programs: never a place for one user's settings, even when the
// user (root) could write there.
static bool isSystemProgramFolder(const QString &folder)
{
    const QString inside = folder + u'/';
    for (const QString &system : { u"/usr/"_s, u"/bin/"_s, u"/sbin/"_s, u"/opt/"_s, u"/snap/"_s }) {
        if (inside.startsWith(system))
            return true;
    }
    return false;
}

namespace {

// Only comments: nothing is scheduled until the user writes a line of their own.
QStringList starterReservLines(const QString &examples)
{
    return {
        u";RAVIVAR.LST 予約リスト"_s,
        u";1 行に 1 件、「日付または曜日」「時刻」「コマンド」を空白で区切って書きます。"_s,
        u";「;」で始まる行と空行は読み飛ばします。行の途中の「;」から後ろはコメントです。"_s,
        u";  日付  2030/01/09 のように 年/月/日。その日に一度だけ動きます。"_s,
        u";  曜日  日月火水木金土 のどれか一字。毎週その曜日に動きます。"_s,
        u";  時刻  7:30 や 21:00:15（時:分 または 時:分:秒）"_s,
        u";  コマンド  マクロの名前や D1/12 を「,」でつなぎます（空白は入れません）。"_s,
        u";一覧には表示日数（設定タブ）の日数先までの予約が出ます。"_s,
        u";下の例は行頭の「;」を消すと有効になります。"_s,
        u";"_s,
        u";日付/曜日  時刻   コマンド                 コメント"_s,
        u";月         21:00  REC                      ;月曜ドラマ"_s,
        u";土         23:15  REC*2                    ;深夜映画"_s,
        u";2030/01/09 7:30   D1/12(50),D2/3           ;特番"_s,
        u";"_s,
        u";記入例: "_s + examples + u"/RAVIVAR.LST"_s,
    };
}

QStringList starterMacroLines(const QString &examples)
{
    return {
        u";RAVIVAR.MAC マクロリスト"_s,
        u";1 行に 1 つ、「名前」「コマンド」「備考」を空白で区切って書きます。"_s,
        u";「;」で始まる行と空行は読み飛ばします。"_s,
        u";  D1/12       送信機に記憶されたコード 12 をチャンネル 1 で送ります"_s,
        u";  D1/12(250)  同じコードを 2.5 秒送ります（時間は 1/100 秒単位）"_s,
        u";  WAIT(50)    0.5 秒待ちます"_s,
        u";  TVON        マクロ TVON を実行します"_s,
        u";  REC*2       REC を 2 回実行します"_s,
        u";赤外線コードは送信機に記憶させておきます。ここではその番号を指定します。"_s,
        u";下の例は行頭の「;」を消すと有効になります。"_s,
        u";"_s,
        u";名前  コマンド                 備考"_s,
        u";TVON   D1/12,WAIT(50),D1/31     テレビ"_s,
        u";REC    TVON,D2/5(100)           録画"_s,
        u";TVOFF  D1/12                    電源を切る"_s,
        u";"_s,
        u";記入例: "_s + examples + u"/RAVIVAR.MAC"_s,
    };
}

} // namespace

QStringList writeMissingStarterFiles(Context &ctx)
{
    const QString folder = QFileInfo(ctx.st.IniPath).absolutePath();
    // The same per-user folder the settings fall back to (on Windows %APPDATA%, which is not
    // Qt's own configuration folder there).
    const QString config = perUserSettingsFolder();
    QStringList written;
    if (config.isEmpty() || QDir::cleanPath(folder) != QDir::cleanPath(config))
        return written;
    // Only the files the settings leave at their defaults: a file named elsewhere is the user's.
    const QString examples = examplesFolder(ctx.appFolder());
    const std::pair<QString, QStringList> defaults[] = {
        { folder + u"/RAVIVAR.LST"_s, starterReservLines(examples) },
        { folder + u"/RAVIVAR.MAC"_s, starterMacroLines(examples) },
    };
    for (const auto &[path, lines] : defaults) {
        const bool named = QDir::cleanPath(ctx.form.txtReserv) == path
            || QDir::cleanPath(ctx.form.txtMacro) == path;
        if (named && !QFileInfo::exists(path) && writeTextFile(path, lines, TextEncoding::Utf8))
            written += path;
    }
    return written;
}

bool folderTakesFiles(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(folder + u"/.ravivar-write-XXXXXX"_s);
    return probe.open(); // removed when probe goes
}

QString storedFilePath(const QString &settingsFolder, const QString &path)
{
    const QString file = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(settingsFolder));
    if (path.isEmpty() || folder.isEmpty() || !QDir::isAbsolutePath(file))
        return path;
    const QString inside = folder.endsWith(u'/') ? folder : folder + u'/';
    if (file.size() <= inside.size() || !file.startsWith(inside, fileNameCase()))
        return path;
    return file.mid(inside.size());
}

namespace {

// A path that is absolute on either system: a settings file written on Windows names
// "C:\\TIMER\\RAVIVAR.LST", which Linux would otherwise take as relative.
bool isAbsoluteOnAnySystem(const QString &path)
{
    const QString p = QDir::fromNativeSeparators(path);
    const bool drive = p.size() >= 3 && p.at(0).isLetter() && p.at(1) == u':'
        && (p.at(2) == u'/' || p.at(2) == u'\\');
    return drive || p.startsWith(u'/') || p.startsWith(u'\\') || QDir::isAbsolutePath(p);
}

// The last part of a path written on either system.
QString fileNameOnAnySystem(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

// Where the program finds a stored file: as stored, or, when an absolute path is gone and a file
// of that name lies beside the settings, that one (set in found).
QString locateStoredFile(
    const QString &settingsFolder, const QString &stored, bool *found = nullptr)
{
    if (found)
        *found = false;
    if (stored.isEmpty())
        return stored;
    if (!isAbsoluteOnAnySystem(stored))
        return filePathFromSettings(settingsFolder, stored);
    const QString path = QDir::cleanPath(QDir::fromNativeSeparators(stored));
    if (QDir::isAbsolutePath(path) && QFileInfo::exists(path))
        return path;
    const QString name = fileNameOnAnySystem(stored);
    const QString beside = settingsFolder + u'/' + name;
    if (!name.isEmpty() && QFileInfo(beside).isFile()) {
        if (found)
            *found = true;
        return beside;
    }
    return QDir::isAbsolutePath(path) ? path : stored;
}

} // namespace

QString filePathFromSettings(const QString &settingsFolder, const QString &stored)
{
    if (stored.isEmpty() || QDir::isAbsolutePath(QDir::fromNativeSeparators(stored)))
        return stored.isEmpty() ? stored : QDir::cleanPath(QDir::fromNativeSeparators(stored));
    return QDir::cleanPath(settingsFolder + u'/' + QDir::fromNativeSeparators(stored));
}

QString resolveIniPath(const QString &appFolder, bool makeFolder)
{
    const QString inApp = appFolder + u"/RAVIVAR.INI"_s;
    if (fileExists(inApp)
        || (!isSystemProgramFolder(QDir::cleanPath(appFolder)) && folderTakesFiles(appFolder)))
        return inApp;
    // An installed program: the folder of the executable belongs to the system.
    const QString config = perUserSettingsFolder();
    if (config.isEmpty())
        return inApp;
    // The first start of this user: the folder now; the start writes the files that explain
    // themselves and says so (writeMissingStarterFiles).
    if (makeFolder && !QFileInfo::exists(config))
        QDir().mkpath(config);
    return config + u"/RAVIVAR.INI"_s;
}

// ---- Options ------------------------------------------------------------------------------------

namespace {

constexpr int PortFirst = 1;
constexpr int PortLast = 8;

QString readSetting(const std::optional<TextFile> &file, const QString &section, const QString &key,
    const QString &defaultValue)
{
    return profileValue(file, section, key, defaultValue, 255);
}

// A numeric setting: at most max, and never negative (a negative time, day count or width
// means nothing to the program).
int settingValue(const QString &text, double max)
{
    return std::max(0, toInteger(clampSetting(text, max)));
}

int portValue(double x)
{
    return std::clamp(toInteger(x), PortFirst, PortLast);
}

// The folder that holds the settings file: the application folder, or the per-user folder of an
// installed program. The reservation and macro files live beside the settings by default.
QString settingsFolder(const Context &ctx)
{
    const QString folder = QFileInfo(ctx.st.IniPath).path();
    return ctx.st.IniPath.isEmpty() || folder.isEmpty() ? ctx.appFolder() : folder;
}

// A file path as the settings file holds it; the default names the file beside the settings.
// A path is never cut: a cut one names another file, reported missing at every start.
QString storedFile(const std::optional<TextFile> &file, const QString &key, const QString &folder)
{
    const QString name = key == u"MACROFILE"_s ? u"RAVIVAR.MAC"_s : u"RAVIVAR.LST"_s;
    return profileValue(file, u"OPTION"_s, key, folder + u'/' + name, WholeValue);
}

void loadBox(const std::optional<TextFile> &file, const QString &key, const QString &defaultValue,
    double max, int &field, QString &box)
{
    box = readSetting(file, u"OPTION"_s, key, defaultValue);
    field = settingValue(box, max);
    box = numberText(double(field));
}

bool saveBox(TextFile &file, const QString &key, double max, int &field, QString &box)
{
    field = settingValue(box, max);
    box = numberText(double(field));
    return setProfileValue(file, u"OPTION"_s, key, box);
}

// [OPTION2]: absent keys take their defaults, and a default is not written where none was.
constexpr double WakeLeadMax = 60;
constexpr double LateLimitMax = 32000;

// PRECHECK's minutes: a day at most; the default for a missing or unreadable value.
int preCheckValue(const QString &text)
{
    constexpr int Default = 3;
    constexpr int Longest = 24 * 60;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::clamp(value, 0, Longest) : Default;
}

void loadOption2(const std::optional<TextFile> &file, const QString &key,
    const QString &defaultValue, double max, int &field, QString &box)
{
    box = readSetting(file, u"OPTION2"_s, key, defaultValue);
    field = settingValue(box, max);
    box = numberText(double(field));
}

bool saveOption2(TextFile &file, const QString &key, const QString &defaultValue, double max,
    int &field, QString &box)
{
    field = settingValue(box, max);
    box = numberText(double(field));
    const std::optional<TextFile> kept = file;
    if (field == settingValue(defaultValue, max)
        && profileValue(kept, u"OPTION2"_s, key, QString(), WholeValue).isEmpty())
        return false;
    return setProfileValue(file, u"OPTION2"_s, key, box);
}

// The devices named in [PORTS], for the port numbers the spinner offers.
void loadPorts(Context &ctx, const std::optional<TextFile> &file)
{
    QStringList &ports = ctx.st.PortDevices;
    ports = QStringList(PortLast + 1);
    for (int n = PortFirst; n <= PortLast; ++n)
        ports[n] = profileValue(file, u"PORTS"_s, u"COM"_s + integerText(n), QString(), WholeValue);
}

// The transmitter: its kind, where lircd listens, the kernel's IR device, and the [LIRC] map
// ("1,12=recorder KEY_RECORD", "1,*=recorder CODE_%d", "1,12=nec:0x0412"). A kind that is not
// known stays the serial unit; a map line that cannot be read maps nothing, so the list check
// finds its codes without a button.
const QString LircKindName = u"lirc"_s;
const QString KernelKindName = u"kernel"_s;
const QString SerialKindName = u"serial"_s;

QString kindName(TransmitterKind kind)
{
    switch (kind) {
    case TransmitterKind::Lirc:
        return LircKindName;
    case TransmitterKind::Kernel:
        return KernelKindName;
    case TransmitterKind::Serial:
        break;
    }
    return SerialKindName;
}

QList<LircMapping> lircMap(const std::optional<TextFile> &file)
{
    QList<LircMapping> map;
    if (!file)
        return map;
    bool inside = false;
    for (const QString &line : file->lines) {
        if (const auto name = sectionName(line)) {
            if (inside)
                break;
            inside = sameName(*name, u"LIRC"_s);
            continue;
        }
        const auto key = keyName(line);
        if (!inside || !key || trimBlanksAndTabs(line).startsWith(u';'))
            continue;
        const QString value
            = unquoted(trimBlanksAndTabs(QStringView(line).mid(line.indexOf(u'=') + 1)));
        if (const std::optional<LircMapping> m = parseLircMapping(key->toString(), value))
            map.append(*m);
    }
    return map;
}

// False when the settings name the kernel's device where there is none (Windows): the serial
// unit is used instead.
bool loadTransmitter(const std::optional<TextFile> &file, TransmitterSettings &tx)
{
    const QString kind = readSetting(file, u"OPTION2"_s, u"TRANSMITTER"_s, SerialKindName);
    bool available = true;
    tx.kind = TransmitterKind::Serial;
    if (sameName(kind, LircKindName))
        tx.kind = TransmitterKind::Lirc;
#ifdef Q_OS_LINUX
    else if (sameName(kind, KernelKindName))
        tx.kind = TransmitterKind::Kernel;
#else
    else if (sameName(kind, KernelKindName))
        available = false;
#endif
    tx.socket = profileValue(
        file, u"OPTION2"_s, u"LIRCSOCKET"_s, TransmitterSettings::defaultLircSocket(), WholeValue);
    tx.address = profileValue(file, u"OPTION2"_s, u"LIRCADDRESS"_s, QString(), WholeValue);
    tx.device = profileValue(
        file, u"OPTION2"_s, u"IRDEVICE"_s, TransmitterSettings::defaultIrDevice(), WholeValue);
    tx.map = lircMap(file);
    return available;
}

} // namespace

bool storeTransmitter(Context &ctx, const TransmitterSettings &tx)
{
    const bool written = changeIniFile(ctx, [&tx](TextFile &file) {
        const std::optional<TextFile> kept = file;
        const auto stored = [&kept](const QString &key) {
            return !profileValue(kept, u"OPTION2"_s, key, QString(), WholeValue).isEmpty();
        };
        // As the other [OPTION2] keys: a default is not written where none was.
        bool changed = false;
        if (tx.mapsCodes() || stored(u"TRANSMITTER"_s))
            changed |= setProfileValue(file, u"OPTION2"_s, u"TRANSMITTER"_s, kindName(tx.kind));
        if (tx.socket != TransmitterSettings::defaultLircSocket() || stored(u"LIRCSOCKET"_s))
            changed |= setProfileValue(file, u"OPTION2"_s, u"LIRCSOCKET"_s, tx.socket);
        if (!tx.address.isEmpty() || stored(u"LIRCADDRESS"_s))
            changed |= setProfileValue(file, u"OPTION2"_s, u"LIRCADDRESS"_s, tx.address);
        if (tx.device != TransmitterSettings::defaultIrDevice() || stored(u"IRDEVICE"_s))
            changed |= setProfileValue(file, u"OPTION2"_s, u"IRDEVICE"_s, tx.device);
        return changed;
    });
    loadTransmitter(readTextFile(ctx.st.IniPath), ctx.st.Transmitter);
    return written;
}

bool storeFoundBeside(Context &ctx, const FoundBeside &file)
{
    const QString folder = QFileInfo(ctx.st.IniPath).absolutePath();
    return writeIniString(ctx, u"OPTION"_s, file.key, storedFilePath(folder, file.found));
}

bool storePortDevice(Context &ctx, int port, const QString &device)
{
    return writeIniString(ctx, u"PORTS"_s, u"COM"_s + integerText(port), device);
}

bool forcedSendingSet(const Context &ctx)
{
    return numberValue(readIniString(ctx, u"OPTION1"_s, u"FORCETX"_s, u"0"_s, 255)) != 0;
}

bool pauseAtStartSet(const Context &ctx)
{
    return numberValue(readIniString(ctx, u"OPTION1"_s, u"PAUSE"_s, u"0"_s, 255)) == 1;
}

void loadSettings(Context &ctx)
{
    FormState &f = ctx.form;
    ProgramState &st = ctx.st;
    const std::optional<TextFile> file = readTextFile(st.IniPath);
    f.vscComPort = portValue(numberValue(readSetting(file, u"OPTION"_s, u"COMPORT"_s, u"1"_s)));
    f.txtComPort = integerText(f.vscComPort);
    const QString folder = settingsFolder(ctx);
    f.txtReserv = locateStoredFile(folder, storedFile(file, u"RESERVFILE"_s, folder));
    f.txtMacro = locateStoredFile(folder, storedFile(file, u"MACROFILE"_s, folder));
    loadBox(file, u"TXCONTI"_s, u"35"_s, 6500, st.TxConti, f.txtTXConti);
    loadBox(file, u"TXWAIT"_s, u"20"_s, 6500, st.TxWait, f.txtTXWait);
    loadBox(file, u"DISPDAYS"_s, u"3"_s, 32000, st.DispDays, f.txtDispDays);
    st.WakeupTicks = settingValue(readSetting(file, u"OPTION1"_s, u"WAKEUP"_s, u"7"_s), 6500);
    st.CheckEvery = settingValue(readSetting(file, u"OPTION1"_s, u"PXCHECK"_s, u"0"_s), 6500);
    st.CommandLen = settingValue(readSetting(file, u"OPTION1"_s, u"COMMANDLEN"_s, u"26"_s), 255);
    loadOption2(file, u"WAKELEAD"_s, u"2"_s, WakeLeadMax, st.WakeLead, f.txtWakeLead);
    loadOption2(file, u"LATELIMIT"_s, u"10"_s, LateLimitMax, st.LateLimit, f.txtLateLimit);
    st.PreCheck = preCheckValue(readSetting(file, u"OPTION2"_s, u"PRECHECK"_s, QString()));
    if (!loadTransmitter(file, st.Transmitter)) {
        ctx.dialogs().message(
            u"この環境ではカーネルの赤外線デバイス（TRANSMITTER=kernel）を使えません。"
            u"\nシリアル接続の送信機を使います（設定ファイル "_s
                + st.IniPath + u" の [OPTION2] TRANSMITTER を確かめてください）"_s,
            MessageTitle);
    }
    f.cboTransmitter = int(st.Transmitter.kind);
    f.txtTransmitterTarget = transmitterTargetText(st.Transmitter, st.Transmitter.kind);
    loadPorts(ctx, file);
    ctx.changed(FormPart::Settings);
}

void saveSettings(Context &ctx)
{
    FormState &f = ctx.form;
    ProgramState &st = ctx.st;
    // The file is read once: the boxes go into it, and [PORTS] comes out of it. Locked, as
    // another process may change it at the same moment.
    FileLock lock(st.IniPath);
    const bool locked = lock.lock();
    std::optional<TextFile> file = fileToChange(st.IniPath);
    TextFile unreadable;
    TextFile &lines = file ? *file : unreadable;
    f.vscComPort = portValue(f.vscComPort);
    bool changed
        = setProfileValue(lines, u"OPTION"_s, u"COMPORT"_s, numberText(double(f.vscComPort)));
    // Kept relative to the settings where they lie beside it; the boxes show the whole path.
    const QString folder = settingsFolder(ctx);
    const QString reserv = storedFilePath(folder, filePathFromSettings(folder, f.txtReserv));
    const QString macro = storedFilePath(folder, filePathFromSettings(folder, f.txtMacro));
    changed |= setProfileValue(lines, u"OPTION"_s, u"RESERVFILE"_s, reserv);
    changed |= setProfileValue(lines, u"OPTION"_s, u"MACROFILE"_s, macro);
    f.txtReserv = filePathFromSettings(folder, reserv);
    f.txtMacro = filePathFromSettings(folder, macro);
    changed |= saveBox(lines, u"TXCONTI"_s, 6500, st.TxConti, f.txtTXConti);
    changed |= saveBox(lines, u"TXWAIT"_s, 6500, st.TxWait, f.txtTXWait);
    changed |= saveBox(lines, u"DISPDAYS"_s, 32000, st.DispDays, f.txtDispDays);
    changed |= saveOption2(lines, u"WAKELEAD"_s, u"2"_s, WakeLeadMax, st.WakeLead, f.txtWakeLead);
    changed
        |= saveOption2(lines, u"LATELIMIT"_s, u"10"_s, LateLimitMax, st.LateLimit, f.txtLateLimit);
    if (file && changed && locked)
        writeTextFile(st.IniPath, file->lines, file->encoding);
    loadPorts(ctx, file);
    ctx.changed(FormPart::Settings);
}

QList<FoundBeside> filesFoundBeside(const Context &ctx)
{
    const std::optional<TextFile> file = readTextFile(ctx.st.IniPath);
    const QString folder = settingsFolder(ctx);
    QList<FoundBeside> moved;
    for (const QString &key : { u"RESERVFILE"_s, u"MACROFILE"_s }) {
        const QString stored = storedFile(file, key, folder);
        bool found = false;
        const QString path = locateStoredFile(folder, stored, &found);
        if (found)
            moved.append({ key, stored, path });
    }
    return moved;
}

void loadPorts(Context &ctx)
{
    loadPorts(ctx, readTextFile(ctx.st.IniPath));
}

void writeFirstRunFile(Context &ctx)
{
    saveGeometry(ctx);
    saveSettings(ctx);
    const ProgramState &st = ctx.st;
    writeIniString(ctx, u"OPTION1"_s, u"WAKEUP"_s, numberText(double(st.WakeupTicks)));
    writeIniString(ctx, u"OPTION1"_s, u"PXCHECK"_s, numberText(double(st.CheckEvery)));
    writeIniString(ctx, u"OPTION1"_s, u"COMMANDLEN"_s, numberText(double(st.CommandLen)));
    writeIniString(ctx, u"OPTION1"_s, u"FORCETX"_s, u"0"_s);
    writeIniString(ctx, u"OPTION1"_s, u"PAUSE"_s, u"0"_s);
}

// ---- Window geometry ----------------------------------------------------------------------------

namespace {

// Far beyond any screen, yet small enough for the window to turn into pixels.
constexpr double GeometryLimit = 1.0e7;

float geometryValue(
    const std::optional<TextFile> &file, const QString &key, const QString &defaultValue)
{
    const double v = numberValue(readSetting(file, u"POSITION"_s, key, defaultValue));
    return float(std::clamp(v, -GeometryLimit, GeometryLimit));
}

} // namespace

void loadGeometry(Context &ctx, double screenWidth, double screenHeight)
{
    Geometry &g = ctx.form.geometry;
    const std::optional<TextFile> file = readTextFile(ctx.st.IniPath);
    g.top = geometryValue(file, u"TOP"_s, u"100"_s);
    g.left = geometryValue(file, u"LEFT"_s, u"100"_s);
    g.height = geometryValue(file, u"HEIGHT"_s, u"2800"_s);
    g.width = geometryValue(file, u"WIDTH"_s, u"6195"_s);
    // Keep the window on the screen; one larger than the screen ends above or left of it.
    if (g.top < 0)
        g.top = 0;
    if (double(g.top) + g.height > screenHeight)
        g.top = float(screenHeight - g.height);
    if (g.left < 0)
        g.left = 0;
    if (double(g.left) + g.width > screenWidth)
        g.left = float(screenWidth - g.width);
    ctx.changed(FormPart::Geometry);
}

void saveGeometry(Context &ctx)
{
    const Geometry &g = ctx.form.geometry;
    writeIniString(ctx, u"POSITION"_s, u"TOP"_s, numberText(g.top));
    writeIniString(ctx, u"POSITION"_s, u"LEFT"_s, numberText(g.left));
    writeIniString(ctx, u"POSITION"_s, u"HEIGHT"_s, numberText(g.height));
    writeIniString(ctx, u"POSITION"_s, u"WIDTH"_s, numberText(g.width));
}

} // namespace ravivar
