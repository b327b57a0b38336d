#include "renderer/engine/qt_loop.h"

#include <QTimer>
#include <chrono>

namespace engine {

void RunQtLoop(QCoreApplication* application) {
    if (application) QCoreApplication::exec();
}

void QuitQtLoop(QCoreApplication* application) {
    if (application) QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
}

void PostToQtLoop(QCoreApplication* application, std::function<void()> task, std::int64_t delayMs) {
    if (!application) return;
    // A timer belongs to the thread that starts it: a task from another thread is queued as an event.
    if (delayMs <= 0)
        QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
    else
        QTimer::singleShot(std::chrono::milliseconds(delayMs), application, std::move(task));
}

void TellContextInitialized(QCoreApplication* application, const RefPtr<App>& app) {
    if (!application) return;
    QTimer::singleShot(0, application, [weak = std::weak_ptr<App>(app)] {
        const RefPtr<App> alive = weak.lock();
        if (!alive) return;
        if (auto handler = alive->GetBrowserProcessHandler()) handler->OnContextInitialized();
    });
}

}  // namespace engine
