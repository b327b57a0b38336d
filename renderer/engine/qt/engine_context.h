#pragma once

// What the Qt binding keeps for the life of the engine: the application, the QML engine that builds the
// web views, the one browsing profile and the live browsers.

#include <QGuiApplication>
#include <QQmlEngine>
#include <memory>
#include <vector>

#include "renderer/engine/app.h"
#include "renderer/engine/runtime.h"

namespace engine::qt {

class QtBrowser;

struct EngineContext {
    Settings settings;
    RefPtr<App> app;
    std::vector<char*> qtArguments;
    std::vector<std::string> qtArgumentTexts;
    std::unique_ptr<QGuiApplication> application;
    std::unique_ptr<QQmlEngine> qmlEngine;
    QObject* profile = nullptr;  // owned by qmlEngine
    std::vector<std::unique_ptr<QObject>> schemeHandlers;
    bool autoplayWithoutGesture = false;
    std::vector<RefPtr<QtBrowser>> browsers;
};

// Null outside Initialize .. Shutdown.
EngineContext* Context();

}  // namespace engine::qt
