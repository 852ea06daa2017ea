#include "core/context.h"

#include <QCoreApplication>
#include <QDir>

Context::Context(std::unique_ptr<Dialogs> dialogs, QObject *parent)
    : QObject(parent)
    , m_dialogs(std::move(dialogs))
{
    Q_ASSERT(m_dialogs);
    appFolder = QDir::cleanPath(QCoreApplication::applicationDirPath());
    st.Today = clock.today();
    st.NextDate = clock.today().toString(QStringLiteral("yyyy/MM/dd"));
    Timer1.setSingleShot(false);
    Timer1.setTimerType(Qt::PreciseTimer);
}

Context::~Context() = default;
