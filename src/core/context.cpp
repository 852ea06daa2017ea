#include "core/context.h"

#include "core/textfile.h"

#include <QCoreApplication>
#include <QDir>

Context::Context(std::unique_ptr<Dialogs> dialogs, QObject *parent)
    : QObject(parent)
    , m_dialogs(dialogs ? std::move(dialogs) : std::make_unique<ScriptedDialogs>())
{
    m_appFolder = QDir::cleanPath(QCoreApplication::applicationDirPath());
    st.Today = m_clock.today();
    st.NextDate = m_clock.today().toString(QStringLiteral("yyyy/MM/dd"));
    m_link.cp932 = cp932Available();
    m_timer1.setSingleShot(false);
    m_timer1.setTimerType(Qt::PreciseTimer);
}

Context::~Context() = default;
