#pragma once

// A windowless browser on one target (a page) of the headless shell, made with begin-frame control: at
// every tick of the picture clock exactly one frame is begun, with the tick's time as its frame time, so
// that animation frames, CSS animations, Web Animations and videos move on one period per picture by the
// engine's own clock. Each frame's picture comes back as a PNG; one that is the same as the last shown
// costs no decode and no copy.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/picture_clock.h"
#include "renderer/engine/browser.h"
#include "renderer/engine/chromium/offline_frames.h"
#include "renderer/engine/chromium/png_picture.h"
#include "renderer/engine/client.h"
#include "renderer/engine/console_echo.h"
#include "renderer/engine/runtime.h"
#include "renderer/pacing/picture_gate.h"

namespace engine::chromium {

class DevToolsConnection;

class ChromiumBrowser : public Browser,
                        public BrowserHost,
                        public Frame,
                        public std::enable_shared_from_this<ChromiumBrowser> {
public:
    ChromiumBrowser(RefPtr<Client> client, DevToolsConnection& connection, const BrowserSettings& settings,
                    int width, int height, std::vector<std::string> schemes);
    ~ChromiumBrowser() override;

    // Makes the shell's target and loads `url` into it.
    void Start(const std::string& url);
    // Whether a console event of the page, as the shell wrote it, may be of use: to the client's display
    // handler, or to standard error.
    bool WantsConsole(std::string_view event) const;

    // Browser
    RefPtr<Frame> GetMainFrame() override { return shared_from_this(); }
    RefPtr<BrowserHost> GetHost() override { return shared_from_this(); }
    bool IsSame(const RefPtr<Browser>& other) const override { return other.get() == this; }
    void Reload() override;
    // BrowserHost
    WindowHandle GetWindowHandle() const override { return nullptr; }
    // The next frame's picture is shown even when it is the same as the last.
    void Invalidate(PaintElementType type) override;
    // Frame
    std::string GetURL() const override;
    void LoadURL(const std::string& url) override;
    void ExecuteJavaScript(const std::string& code, const std::string& scriptUrl, int startLine) override;

    // An event of this browser's session.
    void OnEvent(const std::string& method, const nlohmann::json& params);
    // Answers the engine's question about a page process that has stopped answering.
    void WaitForProcess();
    void TerminateProcess() { EndProcess(true); }
    const std::string& SessionId() const { return m_sessionId; }
    const std::string& TargetId() const { return m_targetId; }
    // The page process has ended: `how` is the engine's word for it ("killed", "crashed", "oom"...),
    // `code` its signal or exit code.
    void OnProcessEnded(const std::string& how, int code) { ProcessGone(how, code); }

private:
    // Makes a target for the page and attaches to it; its answers count only for the view they were
    // asked for.
    void MakeView();
    void ReplaceView();
    void Attached(const std::string& sessionId);
    // Once the page session is set up: the page is loaded (or its offline run begun).
    void BeginPage();
    void Navigate(const std::string& url);
    void ArmTick();
    void OnTick();
    // How a frame is begun: without its picture, with it, or again at the same time for the picture of
    // one begun without it that drew something.
    enum class ReadBack { kNone, kWith, kAgain };
    void BeginFrame(std::int64_t frame, frame::PictureClock::Clock::time_point tick, ReadBack readBack);
    void FrameBack(std::int64_t frame, frame::PictureClock::Clock::time_point tick, ReadBack readBack,
                   nlohmann::json& result, const std::string& error);
    void TakePicture(nlohmann::json& result);
    // A frame came back without a picture it should have had: after many in a row the view is replaced.
    void NoPicture();
    void ShowPage();
    void Paint(const std::string& png);
    void PaintTransparent();
    // The answer to Page.navigate for `url`: `failure` is the engine's error text, empty for none.
    void Navigated(const std::string& url, const std::string& failure);
    void EndLoad();
    void TellFailure();
    void ProcessGone(const std::string& how, int code);
    // The page is gone from its view: it is told from the next turn of the loop, to be loaded again.
    void LosePage(TerminationStatus status, int code);
    void AskProcess();
    void EndProcess(bool forSilence);
    void OnConsole(const nlohmann::json& params);
    // `where` holds the script and line: an exception's details, or a console call's stack.
    void Console(ConsoleLevel level, const std::string& message, const nlohmann::json& where);
    void ReportSkips(frame::PictureClock::Clock::time_point now);
    void OnException(const nlohmann::json& params);
    // A document request of the main frame that the page asked for itself waits as long as the client
    // says: true when it is held (and answered later).
    bool HoldsPageNavigation(const nlohmann::json& params);
    // A document's answer, before the engine shows it.
    void OnDocumentAnswered(const nlohmann::json& params);
    void OnRequestPaused(const nlohmann::json& params);
    // An offline run's picture n is back: every one is painted, the same as the last or not.
    void OfflinePicture(nlohmann::json& result);

    RefPtr<Client> m_client;
    DevToolsConnection& m_connection;
    int m_width;
    int m_height;
    std::vector<std::string> m_schemes;
    frame::PictureClock m_clock;
    std::string m_displayFrames;  // the script that runs the page's animation frames at a display's rate
    ConsoleEcho m_console;
    QObject m_timerOwner;
    QTimer m_tickTimer;
    QTimer m_processTimer;

    std::string m_targetId;
    std::string m_sessionId;
    std::string m_url;                   // the main frame's address, as the page's own
    std::string m_pendingUrl;            // asked for before the session was there
    std::set<long long> m_mainContexts;  // the main frame's default worlds

    frame::PictureClock::Clock::time_point m_lastTick;  // the last tick a frame was begun or skipped at
    frame::PictureClock::Clock::time_point m_nextTick;  // the tick the timer is armed for
    std::chrono::nanoseconds m_frameTurnaround{0};      // from a frame's start to its answer, smoothed
    frame::PictureClock::Clock::time_point m_frameBegunAt;
    std::int64_t m_frameInFlight = 0;  // 0: none
    // Whether the last frame drew anything: while the page changes, each frame is read back as it is
    // begun; once it stands still, a frame is read back only when it turns out to have drawn something.
    bool m_lastFrameDrew = true;
    bool m_readBackOwed = false;  // a frame that drew was given up on before its picture was read back
    std::int64_t m_nextFrame = 1;
    std::int64_t m_firstFrameOfProcess = 0;  // frames begun before it show a page process that is gone
    std::int64_t m_lastFrameTaken = 0;       // the latest frame whose picture was looked at
    std::int64_t m_framesBegun = 0;
    std::int64_t m_ticksSkipped = 0;
    // The line that counts skipped ticks: when it was last written, and the counts it gave.
    frame::PictureClock::Clock::time_point m_lastSkipReport;
    std::int64_t m_skipsReported = 0;
    std::int64_t m_framesAtReport = 0;
    pacing::PictureGate m_gate;
    std::unique_ptr<OfflineFrames> m_offline;  // null: pictures on the wall clock
    std::string m_lastPicture;                 // the PNG last shown, as the shell sent it
    DecodedPicture m_picture;                  // its pixels; the buffer is kept from picture to picture
    bool m_frameStuckReported = false;
    // Frames back in a row without a picture (the shell's readback of the view failed).
    int m_framesWithoutPicture = 0;
    std::uint64_t m_view = 0;  // counts the views made for the page
    bool m_loading = false;
    // Navigations asked whose answer has not come: a failure is told in the answer, which may come after
    // the load has stopped, and a load's end waits for it. The failure is told at the end of the load that
    // shows it (the engine's error page may be a load of its own), before that end, as the port has it.
    struct Failure {
        int code = 0;
        std::string text;
        std::string url;
    };
    int m_navigations = 0;
    bool m_endWaits = false;
    std::optional<Failure> m_failure;
    std::optional<Failure> m_statusFailure;  // the main document's error status, until its navigation fails
    bool m_blank = false;                    // a failed load: transparent until the next load
    bool m_pageNavigationAsked = false;      // the page sent its main frame elsewhere, not yet requested
    bool m_processGone = false;              // the page process ended and no load has started since
    bool m_ending = false;                   // we are ending the page process
    bool m_endingForSilence = false;
    // Whether the page process still answers: a question every interval, an answer within the silence.
    frame::PictureClock::Clock::time_point m_lastAnswer;
    frame::PictureClock::Clock::time_point m_lastAsked;
    bool m_questionOut = false;
    bool m_silenceReported = false;
};

}  // namespace engine::chromium
