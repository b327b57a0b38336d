/*
 * Calls made from QML land in the invokable methods, and each one runs the matching std::function
 * before it returns. A report whose function is still empty is dropped, not kept for later, so the
 * functions must be set before the view starts to report. Two of the calls carry an answer back to
 * QML.
 */
#pragma once

// The web view's QML side reports to this object; it passes each report on to its browser.

#include <QObject>
#include <QString>
#include <functional>

namespace engine::qt {

class ViewEvents : public QObject {
    Q_OBJECT
public:
    std::function<void(const QString&)> onTitle;
    // Domain, code, text, url: swapping two neighbours of the same type would still compile.
    std::function<void(int, int, const QString&, const QString&)> onLoadFailed;
    std::function<void()> onLoadStarted;
    std::function<void()> onLoadEnded;
    std::function<void()> onFirstFrame;
    std::function<void(int, const QString&, int, const QString&)> onConsoleMessage;
    std::function<void(int, int)> onProcessEnded;
    std::function<void()> onProcessAnswered;
    // QML may delete a returned object that has no parent and no explicitly set ownership.
    std::function<QObject*(const QString&)> onPopup;
    std::function<bool(const QString&, int)> onNavigation;

    Q_INVOKABLE void titleChanged(const QString& title) {
        if (onTitle) onTitle(title);
    }
    Q_INVOKABLE void loadFailed(int domain, int code, const QString& text, const QString& url) {
        if (onLoadFailed) onLoadFailed(domain, code, text, url);
    }
    Q_INVOKABLE void loadStarted() {
        if (onLoadStarted) onLoadStarted();
    }
    Q_INVOKABLE void loadEnded() {
        if (onLoadEnded) onLoadEnded();
    }
    Q_INVOKABLE void firstFrame() {
        if (onFirstFrame) onFirstFrame();
    }
    Q_INVOKABLE void consoleMessage(int level, const QString& message, int line, const QString& source) {
        if (onConsoleMessage) onConsoleMessage(level, message, line, source);
    }
    Q_INVOKABLE void processEnded(int status, int exitCode) {
        if (onProcessEnded) onProcessEnded(status, exitCode);
    }
    Q_INVOKABLE void processAnswered() {
        if (onProcessAnswered) onProcessAnswered();
    }
    Q_INVOKABLE bool navigationGoesAhead(const QString& url, int type) {
        // With no function set the answer is true, so navigations are not held back.
        return !onNavigation || onNavigation(url, type);
    }
    // Without a function QML gets null, and its side must cope with that.
    Q_INVOKABLE QObject* popupView(const QString& url) { return onPopup ? onPopup(url) : nullptr; }
};

}  // namespace engine::qt
