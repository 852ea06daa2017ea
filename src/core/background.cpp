#include "core/background.h"

#include <QObject>
#include <QThread>

namespace ravivar {

void runInBackground(QObject *receiver, std::function<void()> work, std::function<void()> done)
{
    QThread *thread = QThread::create(std::move(work));
    // Queued to the receiver's thread; the connection goes with the receiver.
    QObject::connect(thread, &QThread::finished, receiver, std::move(done));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

} // namespace ravivar
