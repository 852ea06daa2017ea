#include "settings/settings.h"

#include "core/context.h"
#include "core/filelock.h"
#include "core/textfile.h"
#include "core/textops.h"
#include "core/titles.h"
#include "settings/configfolder.h"
#include "settings/settingstable.h"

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
    return profileValue(readTextFile(ctx.iniPath()), section, key, defaultValue, size);
}

namespace {

// Changes the settings file under its lock: change edits its lines and tells whether it changed
// any, and only then is the file written. False when it cannot be locked, read or written.
bool changeIniFile(Context &ctx, const std::function<bool(TextFile &)> &change)
{
    // Another process (an import, the service) may change the file at the same moment.
    FileLock lock(ctx.iniPath());
    if (!lock.lock())
        return false;
    std::optional<TextFile> file = fileToChange(ctx.iniPath());
    if (!file)
        return false;
    if (!change(*file))
        return true;
    return writeTextFile(ctx.iniPath(), file->lines, file->encoding);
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
    const QString folder = QFileInfo(ctx.iniPath()).absolutePath();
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
        const bool named = QDir::cleanPath(ctx.settings().reservFile) == path
            || QDir::cleanPath(ctx.settings().macroFile) == path;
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

// A key's value as the settings file holds it, or its default.
QString keyValue(const std::optional<TextFile> &file, const SettingKey &key, int size = 255)
{
    return profileValue(
        file, key.section.toString(), key.key.toString(), key.defaultText.toString(), size);
}

bool setKeyValue(TextFile &file, const SettingKey &key, const QString &value)
{
    return setProfileValue(file, key.section.toString(), key.key.toString(), value);
}

// Whether the file gives the key a value.
bool keyStored(const TextFile &file, const SettingKey &key)
{
    return !profileValue(file, key.section.toString(), key.key.toString(), QString(), WholeValue)
                .isEmpty();
}

// A numeric setting: at most max, and never negative (a negative time, day count or width
// means nothing to the program).
int settingValue(const QString &text, double max)
{
    return std::max(0, toInteger(clampSetting(text, max)));
}

int countValue(const std::optional<TextFile> &file, const SettingKey &key)
{
    return settingValue(keyValue(file, key), key.max);
}

int portValue(double x)
{
    return std::clamp(toInteger(x), PortFirst, PortLast);
}

// The folder that holds the settings file: the application folder, or the per-user folder of an
// installed program. The reservation and macro files live beside the settings by default.
QString settingsFolder(const Context &ctx)
{
    const QString folder = QFileInfo(ctx.iniPath()).path();
    return ctx.iniPath().isEmpty() || folder.isEmpty() ? ctx.appFolder() : folder;
}

// A file path as the settings file holds it; the default names the file beside the settings.
// A path is never cut: a cut one names another file, reported missing at every start.
QString storedFile(
    const std::optional<TextFile> &file, const SettingKey &key, const QString &folder)
{
    return profileValue(file, key.section.toString(), key.key.toString(),
        folder + u'/' + key.defaultText.toString(), WholeValue);
}

// The box's text taken as the key's value and written, unless the key is one whose default is
// not written where the file never named it.
bool saveBox(TextFile &file, const SettingKey &key, Settings &s, const QString &box)
{
    int &field = s.*key.number;
    field = settingValue(box, key.max);
    if (!key.writtenAlways && field == settingValue(key.defaultText.toString(), key.max)
        && !keyStored(file, key))
        return false;
    return setKeyValue(file, key, numberText(double(field)));
}

// A number of minutes: the default for a missing or unreadable value.
int minutesValue(const std::optional<TextFile> &file, const SettingKey &key)
{
    bool ok = false;
    const int value = keyValue(file, key).toInt(&ok);
    return ok ? std::clamp(value, 0, key.max) : key.defaultText.toInt();
}

// Every number key of the table into its member of the settings value.
void readNumbers(const std::optional<TextFile> &file, Settings &s)
{
    for (const SettingKey &key : settingKeys()) {
        if (key.number)
            s.*key.number = key.form == SettingForm::Minutes ? minutesValue(file, key)
                                                             : countValue(file, key);
    }
}

// The devices named in [PORTS], for the port numbers the spinner offers.
QStringList portDevices(const std::optional<TextFile> &file)
{
    QStringList ports(PortLast + 1);
    for (int n = PortFirst; n <= PortLast; ++n)
        ports[n] = profileValue(file, setting::PortDevice.section.toString(),
            setting::PortDevice.key.toString() + integerText(n), QString(), WholeValue);
    return ports;
}

void loadPorts(Context &ctx, const std::optional<TextFile> &file)
{
    const QStringList ports = portDevices(file);
    ctx.settingsOwner().change([&ports](Settings &s) { s.portDevices = ports; });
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
            inside = sameName(*name, setting::LircSection.toString());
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
    const QString kind = keyValue(file, setting::Transmitter);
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
    tx.socket = keyValue(file, setting::LircSocket, WholeValue);
    tx.address = keyValue(file, setting::LircAddress, WholeValue);
    tx.device = keyValue(file, setting::IrDevice, WholeValue);
    tx.map = lircMap(file);
    return available;
}

} // namespace

bool storeTransmitter(Context &ctx, const TransmitterSettings &tx)
{
    const bool written = changeIniFile(ctx, [&tx](TextFile &file) {
        // A default is not written where the file never named the key.
        const auto put = [&file](const SettingKey &key, const QString &value) {
            return (value != key.defaultText || keyStored(file, key))
                && setKeyValue(file, key, value);
        };
        bool changed = put(setting::Transmitter, kindName(tx.kind));
        changed |= put(setting::LircSocket, tx.socket);
        changed |= put(setting::LircAddress, tx.address);
        changed |= put(setting::IrDevice, tx.device);
        return changed;
    });
    TransmitterSettings read;
    loadTransmitter(readTextFile(ctx.iniPath()), read);
    ctx.settingsOwner().change([&read](Settings &s) { s.transmitter = read; });
    return written;
}

bool storeFoundBeside(Context &ctx, const FoundBeside &file)
{
    const QString folder = QFileInfo(ctx.iniPath()).absolutePath();
    const SettingKey &key
        = file.key == setting::MacroFile.key ? setting::MacroFile : setting::ReservFile;
    return writeIniString(
        ctx, key.section.toString(), key.key.toString(), storedFilePath(folder, file.found));
}

bool storePortDevice(Context &ctx, int port, const QString &device)
{
    return writeIniString(ctx, setting::PortDevice.section.toString(),
        setting::PortDevice.key.toString() + integerText(port), device);
}

bool forcedSendingSet(const Context &ctx)
{
    return numberValue(keyValue(readTextFile(ctx.iniPath()), setting::ForceTx)) != 0;
}

bool pauseAtStartSet(const Context &ctx)
{
    return numberValue(keyValue(readTextFile(ctx.iniPath()), setting::Pause)) == 1;
}

SettingsDraft settingsDraft(const Context &ctx)
{
    const Settings &s = ctx.settings();
    SettingsDraft d;
    d.reservFile = s.reservFile;
    d.macroFile = s.macroFile;
    // The boxes show the values as the program took them.
    d.txConti = numberText(double(s.txConti));
    d.txWait = numberText(double(s.txWait));
    d.dispDays = numberText(double(s.dispDays));
    d.wakeLead = numberText(double(s.wakeLead));
    d.lateLimit = numberText(double(s.lateLimit));
    d.comPort = s.comPort;
    d.transmitter = s.transmitter.kind;
    d.transmitterTarget = transmitterTargetText(s.transmitter, s.transmitter.kind);
    return d;
}

std::optional<Told> loadSettings(Context &ctx)
{
    const QString &iniPath = ctx.iniPath();
    const std::optional<TextFile> file = readTextFile(iniPath);
    Settings s;
    s.comPort = portValue(numberValue(keyValue(file, setting::ComPort)));
    const QString folder = settingsFolder(ctx);
    s.reservFile = locateStoredFile(folder, storedFile(file, setting::ReservFile, folder));
    s.macroFile = locateStoredFile(folder, storedFile(file, setting::MacroFile, folder));
    readNumbers(file, s);
    const bool available = loadTransmitter(file, s.transmitter);
    s.portDevices = portDevices(file);
    ctx.settingsOwner().replace(s);
    std::optional<Told> told;
    if (!available) {
        told = Told { u"この環境ではカーネルの赤外線デバイス（TRANSMITTER=kernel）を使えません。"
                      u"\nシリアル接続の送信機を使います（設定ファイル "_s
                + iniPath + u" の [OPTION2] TRANSMITTER を確かめてください）"_s,
            MessageTitle };
    }
    ctx.changed(FormPart::Settings);
    return told;
}

void saveSettings(Context &ctx, const SettingsDraft &draft)
{
    const QString &iniPath = ctx.iniPath();
    // The file is read once: the boxes go into it, and [PORTS] comes out of it. Locked, as
    // another process may change it at the same moment.
    FileLock lock(iniPath);
    const bool locked = lock.lock();
    std::optional<TextFile> file = fileToChange(iniPath);
    TextFile unreadable;
    TextFile &lines = file ? *file : unreadable;
    Settings s = ctx.settings();
    s.comPort = portValue(draft.comPort);
    bool changed = setKeyValue(lines, setting::ComPort, numberText(double(s.comPort)));
    // Kept relative to the settings where they lie beside it; the boxes show the whole path.
    const QString folder = settingsFolder(ctx);
    const QString reserv = storedFilePath(folder, filePathFromSettings(folder, draft.reservFile));
    const QString macro = storedFilePath(folder, filePathFromSettings(folder, draft.macroFile));
    changed |= setKeyValue(lines, setting::ReservFile, reserv);
    changed |= setKeyValue(lines, setting::MacroFile, macro);
    s.reservFile = filePathFromSettings(folder, reserv);
    s.macroFile = filePathFromSettings(folder, macro);
    changed |= saveBox(lines, setting::TxConti, s, draft.txConti);
    changed |= saveBox(lines, setting::TxWait, s, draft.txWait);
    changed |= saveBox(lines, setting::DispDays, s, draft.dispDays);
    changed |= saveBox(lines, setting::WakeLead, s, draft.wakeLead);
    changed |= saveBox(lines, setting::LateLimit, s, draft.lateLimit);
    if (file && changed && locked)
        writeTextFile(iniPath, file->lines, file->encoding);
    s.portDevices = portDevices(file);
    ctx.settingsOwner().replace(s);
    ctx.changed(FormPart::Settings);
}

QList<FoundBeside> filesFoundBeside(const Context &ctx)
{
    const std::optional<TextFile> file = readTextFile(ctx.iniPath());
    const QString folder = settingsFolder(ctx);
    QList<FoundBeside> moved;
    for (const SettingKey &key : { setting::ReservFile, setting::MacroFile }) {
        const QString stored = storedFile(file, key, folder);
        bool found = false;
        const QString path = locateStoredFile(folder, stored, &found);
        if (found)
            moved.append({ key.key.toString(), stored, path });
    }
    return moved;
}

void loadPorts(Context &ctx)
{
    loadPorts(ctx, readTextFile(ctx.iniPath()));
}

void writeFirstRunFile(Context &ctx, const Geometry &geometry)
{
    saveGeometry(ctx, geometry);
    saveSettings(ctx, settingsDraft(ctx));
    const Settings &s = ctx.settings();
    changeIniFile(ctx, [&s](TextFile &file) {
        bool changed = setKeyValue(file, setting::Wakeup, numberText(double(s.wakeupTicks)));
        changed |= setKeyValue(file, setting::PxCheck, numberText(double(s.checkEvery)));
        changed |= setKeyValue(file, setting::CommandLen, numberText(double(s.commandLen)));
        changed |= setKeyValue(file, setting::ForceTx, setting::ForceTx.defaultText.toString());
        changed |= setKeyValue(file, setting::Pause, setting::Pause.defaultText.toString());
        return changed;
    });
}

// ---- Window geometry ----------------------------------------------------------------------------

namespace {

// Far beyond any screen, yet small enough for the window to turn into pixels.
constexpr double GeometryLimit = 1.0e7;

float geometryValue(const std::optional<TextFile> &file, const SettingKey &key)
{
    const double v = numberValue(keyValue(file, key));
    return float(std::clamp(v, -GeometryLimit, GeometryLimit));
}

} // namespace

Geometry loadGeometry(const Context &ctx, double screenWidth, double screenHeight)
{
    Geometry g;
    const std::optional<TextFile> file = readTextFile(ctx.iniPath());
    g.top = geometryValue(file, setting::Top);
    g.left = geometryValue(file, setting::Left);
    g.height = geometryValue(file, setting::Height);
    g.width = geometryValue(file, setting::Width);
    // Keep the window on the screen; one larger than the screen ends above or left of it.
    if (g.top < 0)
        g.top = 0;
    if (double(g.top) + g.height > screenHeight)
        g.top = float(screenHeight - g.height);
    if (g.left < 0)
        g.left = 0;
    if (double(g.left) + g.width > screenWidth)
        g.left = float(screenWidth - g.width);
    return g;
}

void saveGeometry(Context &ctx, const Geometry &g)
{
    changeIniFile(ctx, [&g](TextFile &file) {
        bool changed = setKeyValue(file, setting::Top, numberText(g.top));
        changed |= setKeyValue(file, setting::Left, numberText(g.left));
        changed |= setKeyValue(file, setting::Height, numberText(g.height));
        changed |= setKeyValue(file, setting::Width, numberText(g.width));
        return changed;
    });
}

} // namespace ravivar
