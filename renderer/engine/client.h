#pragma once

// A browser's client: the handlers the engine asks for while the browser lives. A getter that returns
// null leaves that concern to the engine's defaults.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "renderer/engine/browser.h"
#include "renderer/engine/render_handler.h"
#include "renderer/engine/types.h"

namespace engine {

// Chromium's network error code of a load that was cancelled (by the user or a new navigation).
inline constexpr int kErrAborted = -3;
// A document the server answered with a status from here on is a failed load, told with the status as its
// error code and the status's text (which may be empty) as its error text.
inline constexpr int kFirstErrorStatus = 400;

// How grave a message a page wrote on its console is.
enum class ConsoleLevel { Info, Warning, Error };

class DisplayHandler {
public:
    virtual ~DisplayHandler() = default;
    virtual void OnTitleChange(const RefPtr<Browser>&, const std::string& /*title*/) {}
    // A message the main frame's page wrote on its console. Returning true keeps it from the engine's log.
    virtual bool OnConsoleMessage(const RefPtr<Browser>&, ConsoleLevel /*level*/,
                                  const std::string& /*message*/) {
        return false;
    }
    // What every message that OnConsoleMessage takes starts with (empty: any message may be taken). An
    // engine may pass over the others unread when its log does not want them either, so that a page's
    // console costs little.
    virtual std::string_view TakenConsolePrefix() const { return {}; }
    // The key with which the client's own scripts write on the console past the page's budget (see
    // console_budget.h); empty: none does.
    virtual std::string_view ConsolePassKey() const { return {}; }
};

class LifeSpanHandler {
public:
    virtual ~LifeSpanHandler() = default;
    // Returning true cancels the popup; the engine's default allows it.
    virtual bool OnBeforePopup(const RefPtr<Browser>&, const std::string& /*targetUrl*/) { return false; }
    virtual void OnAfterCreated(const RefPtr<Browser>& browser) = 0;
    // Returning false lets the engine close the window normally.
    virtual bool DoClose(const RefPtr<Browser>&) { return false; }
    virtual void OnBeforeClose(const RefPtr<Browser>& browser) = 0;
};

class LoadHandler {
public:
    virtual ~LoadHandler() = default;
    // A load of the main frame has started: the document it shows is on its way out.
    virtual void OnLoadStart(const RefPtr<Browser>&, const RefPtr<Frame>&) {}
    // The load of the main frame has ended, whichever way (a failure is told to OnLoadError before): its
    // document's scripts have run.
    virtual void OnLoadEnd(const RefPtr<Browser>&, const RefPtr<Frame>&) {}
    virtual void OnLoadError(const RefPtr<Browser>& browser, const RefPtr<Frame>& frame, int errorCode,
                             const std::string& errorText, const std::string& failedUrl) = 0;
};

// How a page process ended.
enum class TerminationStatus {
    AbnormalTermination,  // it exited on its own; the error code is its exit code
    ProcessWasKilled,     // ended by a signal meant to end it (SIGKILL, SIGTERM, SIGINT): the error code
    ProcessCrashed,       // ended by any other signal: the error code
    ProcessOom,           // it went over the engine's memory limit for page processes and was ended
    ViewLost,  // the engine gave no picture of the view any more; the page was given a new view, empty
};

// The answer to a page process that has stopped answering: wait on, or end it.
class UnresponsiveProcessCallback {
public:
    virtual ~UnresponsiveProcessCallback() = default;
    // Waits another full period before asking again.
    virtual void Wait() = 0;
    // Ends the process; OnRenderProcessTerminated follows.
    virtual void Terminate() = 0;
};

class RequestHandler {
public:
    virtual ~RequestHandler() = default;
    // The page process behind `browser` has ended; the view shows nothing more of the page until
    // something is loaded again.
    virtual void OnRenderProcessTerminated(const RefPtr<Browser>& browser, TerminationStatus status,
                                           int errorCode) = 0;
    // The page process has not answered for a few seconds (an endless script). Returning false leaves it
    // to the engine, which waits on; returning true means `callback` is (or will be) answered.
    virtual bool OnRenderProcessUnresponsive(const RefPtr<Browser>&,
                                             const RefPtr<UnresponsiveProcessCallback>&) {
        return false;
    }
    // The page itself sends its main frame to `url` (a script, a link, a form, a refresh; neither a load
    // of ours nor a server's redirect). The navigation goes ahead after the pause returned.
    virtual std::chrono::milliseconds OnPageNavigates(const RefPtr<Browser>&, const std::string& /*url*/) {
        return std::chrono::milliseconds(0);
    }
};

// What holds an offline run's picture back: the picture is made once every copy of the hold handed out
// for it has gone (and the scripts sent before it have run).
using PictureHold = std::shared_ptr<void>;

// The page's time in an offline run: called once its time has reached a picture's, before the picture is
// made, so that what is due by then is handed to the page in time to be in it. A copy of `hold` kept
// holds the picture until it is let go: whoever keeps one bounds how long.
class PageClockHandler {
public:
    virtual ~PageClockHandler() = default;
    virtual void OnPageTime(const RefPtr<Browser>& browser, std::int64_t pageTimeUs,
                            const PictureHold& hold) = 0;
};

class Client {
public:
    virtual ~Client() = default;
    virtual RefPtr<RenderHandler> GetRenderHandler() { return nullptr; }
    virtual RefPtr<DisplayHandler> GetDisplayHandler() { return nullptr; }
    virtual RefPtr<LifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
    virtual RefPtr<LoadHandler> GetLoadHandler() { return nullptr; }
    virtual RefPtr<RequestHandler> GetRequestHandler() { return nullptr; }
    virtual RefPtr<PageClockHandler> GetPageClockHandler() { return nullptr; }
    virtual bool OnProcessMessageReceived() { return false; }
};

}  // namespace engine
