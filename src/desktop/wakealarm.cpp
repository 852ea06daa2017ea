#include "desktop/wakealarm.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

constexpr int HelperAnswerMs = 3000;

// A file that only root and this user can change, as sudo wants its files: the file and every
// folder above it belong to one of them and none is writable by anyone else.
bool trustedPath(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    QByteArray name = QFile::encodeName(canonical);
    for (;;) {
        struct stat info
        {
        };
        if (::lstat(name.constData(), &info) != 0
            || (info.st_uid != 0 && info.st_uid != ::geteuid()) || (info.st_mode & 022) != 0)
            return false;
        if (name == "/")
            return true;
        const qsizetype slash = name.lastIndexOf('/');
        name = slash <= 0 ? QByteArray("/") : name.left(slash);
    }
}

QString installedHelperPath()
{
    return QStringLiteral(RAVIVAR_WAKEALARM_INSTALLED);
}

} // namespace

WakeAlarm::WakeAlarm(const QString &helperPath, QObject *parent)
    : QObject(parent)
    , m_helperPath(helperPath)
{
    m_fd = ::timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC);
    if (m_fd >= 0) {
        m_way = Way::Direct;
        return;
    }
    if (startHelper(helperPath, errno))
        m_way = Way::Helper;
}

WakeAlarm::~WakeAlarm()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_helper.state() != QProcess::NotRunning) {
        m_helper.closeWriteChannel(); // the helper ends with its input, and its alarm with it
        if (!m_helper.waitForFinished(HelperAnswerMs))
            m_helper.kill();
    }
}

QString WakeAlarm::defaultHelperPath()
{
    // The program of a build, run from its build tree, may use the helper built beside it; a
    // copy of the program anywhere else never looks beside itself.
    const QString buildDir = QFileInfo(QStringLiteral(RAVIVAR_BUILD_BIN_DIR)).canonicalFilePath();
    const QString built = buildDir + u"/ravivar-wakealarm"_s;
    if (!buildDir.isEmpty()
        && QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath() == buildDir
        && trustedPath(built))
        return built;
    return installedHelperPath();
}

void WakeAlarm::fail(const QString &reason)
{
    m_way = Way::None;
    m_armedAt.reset();
    m_reason = reason;
    // Only a path no one else could have put a file at is worth a capability.
    const bool named = trustedPath(m_helperPath) || !QFileInfo::exists(m_helperPath);
    m_remedy = u"sudo setcap cap_wake_alarm+ep "_s + (named ? m_helperPath : installedHelperPath())
        + u" を実行するか、パッケージを入れ直してください"_s;
}

bool WakeAlarm::helperSays(const QByteArray &expected)
{
    while (!m_helper.canReadLine()) {
        if (!m_helper.waitForReadyRead(HelperAnswerMs))
            break;
    }
    const QByteArray line = m_helper.readLine().trimmed();
    if (line.startsWith(expected))
        return true;
    fail(line.startsWith("error ") ? u"復帰用の補助プログラムがアラームを持てません（"_s
                + QString::fromLocal8Bit(line.mid(6)) + u"）"_s
                                   : u"復帰用の補助プログラムが応答しません"_s);
    return false;
}

bool WakeAlarm::startHelper(const QString &helperPath, int directError)
{
    const QString denied = QString::fromLocal8Bit(std::strerror(directError));
    if (!QFileInfo(helperPath).isExecutable()) {
        fail(u"このプログラムに CAP_WAKE_ALARM がなく（"_s + denied + u"）、補助プログラム "_s
            + helperPath + u" もありません"_s);
        return false;
    }
    if (!trustedPath(helperPath)) {
        fail(u"このプログラムに CAP_WAKE_ALARM がなく（"_s + denied + u"）、補助プログラム "_s
            + helperPath
            + u" は root とこのユーザーのほかにも変えられる場所にあるため使いません"_s);
        return false;
    }
    m_helper.setProcessChannelMode(QProcess::SeparateChannels);
    m_helper.setStandardErrorFile(QProcess::nullDevice());
    m_helper.start(helperPath, {});
    if (!m_helper.waitForStarted(HelperAnswerMs)) {
        fail(u"補助プログラム "_s + helperPath + u" を起動できません"_s);
        return false;
    }
    return helperSays("ready");
}

bool WakeAlarm::arm(qint64 epochSecs)
{
    if (epochSecs <= 0)
        return false;
    if (m_way == Way::Direct) {
        itimerspec spec {};
        spec.it_value.tv_sec = time_t(epochSecs);
        if (::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &spec, nullptr) != 0) {
            m_reason = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    } else if (m_way == Way::Helper) {
        m_helper.write(QByteArray::number(epochSecs) + '\n');
        if (!helperSays("armed"))
            return false;
    } else {
        return false;
    }
    m_armedAt = epochSecs;
    return true;
}

void WakeAlarm::disarm()
{
    if (!m_armedAt)
        return;
    m_armedAt.reset();
    if (m_way == Way::Direct) {
        const itimerspec none {};
        ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &none, nullptr);
    } else if (m_way == Way::Helper) {
        m_helper.write("0\n");
        helperSays("dropped");
    }
}

std::optional<qint64> WakeAlarm::kernelMoment() const
{
    itimerspec left {};
    if (m_fd < 0 || ::timerfd_gettime(m_fd, &left) != 0
        || (left.it_value.tv_sec == 0 && left.it_value.tv_nsec == 0))
        return std::nullopt;
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // What is left, rounded to the whole second the alarm was armed at.
    const qint64 ms = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000
        + qint64(left.it_value.tv_sec) * 1000 + left.it_value.tv_nsec / 1000000;
    return (ms + 500) / 1000;
}

} // namespace ravivar
