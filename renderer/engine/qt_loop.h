#pragma once

// Both bindings run on a Qt application's loop (one with a GUI for Qt WebEngine, a plain one for the
// headless shell): its run, its end and its tasks, for either.

#include <QCoreApplication>
#include <cstdint>
#include <functional>

#include "renderer/engine/app.h"

namespace engine {

// Nothing happens without an application.
void RunQtLoop(QCoreApplication* application);
void QuitQtLoop(QCoreApplication* application);
// Runs `task` on the application's thread after `delayMs`; with no delay, from any thread, in order.
void PostToQtLoop(QCoreApplication* application, std::function<void()> task, std::int64_t delayMs);
// Tells the application's browser-process handler that the engine is up, from the loop's first turn
// (nothing once the application or `app` has gone).
void TellContextInitialized(QCoreApplication* application, const RefPtr<App>& app);

}  // namespace engine
