#include "renderer/engine/chromium/chromium_browser.h"

#include <signal.h>

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/kernel/process_memory.h"
#include "renderer/engine/chromium/chromium_context.h"
#include "renderer/engine/chromium/devtools_connection.h"
#include "renderer/engine/chromium/net_errors.h"
#include "renderer/engine/chromium/png_picture.h"
#include "renderer/engine/chromium/scheme_address.h"
#include "renderer/engine/console_budget.h"
#include "renderer/engine/qt_address.h"
#include "renderer/engine/renderer_lines.h"
#include "renderer/engine/runtime.h"
#include "renderer/pacing/display_frames.h"
#include "renderer/pacing/tick_wait.h"

namespace engine::chromium {

namespace {

using Clock = frame::PictureClock::Clock;
using Json = nlohmann::json;

// A world of our own in every document: the page cannot reach it, so only we can call its binding.
constexpr char kWorld[] = "vitrel";
constexpr char kFirstFrameBinding[] = "vitrelFirstFrame";
// The first animation frame of a document is the frame that paints it first.
constexpr char kFirstFrameScript[] = "requestAnimationFrame(() => vitrelFirstFrame(''))";

// How often the page process is asked whether it still answers, and how long it may stay silent.
constexpr int kAskIntervalMs = 500;
constexpr auto kSilence = std::chrono::seconds(5);
constexpr auto kAskAgain = std::chrono::seconds(1);
// The longest a begun frame is waited for, whatever the rate.
constexpr auto kLongestFrame = std::chrono::seconds(1);
// Frames in a row whose picture the shell could not read back before the page is given a new view.
constexpr int kFramesWithoutPicture = 50;
constexpr auto kSkipReportInterval = std::chrono::minutes(1);

double Milliseconds(Clock::time_point at) {
    return std::chrono::duration<double, std::milli>(at.time_since_epoch()).count();
}

class UnresponsiveCallback : public UnresponsiveProcessCallback {
public:
    explicit UnresponsiveCallback(std::weak_ptr<ChromiumBrowser> browser) : m_browser(std::move(browser)) {}
    void Wait() override {
        if (auto browser = m_browser.lock()) browser->WaitForProcess();
    }
    void Terminate() override {
        if (auto browser = m_browser.lock()) browser->TerminateProcess();
    }

private:
    std::weak_ptr<ChromiumBrowser> m_browser;
};

// A remote object of a console call as the page would print it.
std::string Text(const Json& object) {
    const std::string type = object.value("type", std::string());
    if (type == "string") return object.value("value", std::string());
    if (const auto description = object.find("description");
        description != object.end() && description->is_string())
        return description->get<std::string>();
    if (const auto value = object.find("value"); value != object.end()) return value->dump();
    if (const auto unserializable = object.find("unserializableValue");
        unserializable != object.end() && unserializable->is_string())
        return unserializable->get<std::string>();
    return type;
}

}  // namespace

ChromiumBrowser::ChromiumBrowser(RefPtr<Client> client, DevToolsConnection& connection,
                                 const BrowserSettings& settings, int width, int height,
                                 std::vector<std::string> schemes)
    : m_client(std::move(client)),
      m_connection(connection),
      m_width(width),
      m_height(height),
      m_schemes(std::move(schemes)),
      m_clock(settings.windowlessFrameRate),
      m_displayFrames(pacing::DisplayFramesScript(
          settings.offline ? static_cast<double>(settings.offline->rateNumerator) /
                                 static_cast<double>(settings.offline->rateDenominator)
                           : settings.windowlessFrameRate)) {
    m_tickTimer.setSingleShot(true);
    m_tickTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_tickTimer, &QTimer::timeout, &m_timerOwner, [this] { OnTick(); });
    m_processTimer.setInterval(kAskIntervalMs);
    QObject::connect(&m_processTimer, &QTimer::timeout, &m_timerOwner, [this] { AskProcess(); });
    if (settings.offline) {
        OfflineFrames::Hooks hooks;
        hooks.taken = [this] {
            const auto renderHandler = m_client->GetRenderHandler();
            return !renderHandler || renderHandler->PictureTaken();
        };
        hooks.due = [this](std::int64_t, std::int64_t pageTimeUs, const PictureHold& hold) {
            if (auto clock = m_client->GetPageClockHandler())
                clock->OnPageTime(shared_from_this(), pageTimeUs, hold);
        };
        hooks.back = [this](std::int64_t, Json& result) { OfflinePicture(result); };
        m_offline = std::make_unique<OfflineFrames>(m_connection, *settings.offline, std::move(hooks));
    }
}

ChromiumBrowser::~ChromiumBrowser() = default;

void ChromiumBrowser::Start(const std::string& url) {
    m_pendingUrl = url;
    MakeView();
}

void ChromiumBrowser::MakeView() {
    std::weak_ptr<ChromiumBrowser> weak = weak_from_this();
    Json target{
        {"url", "about:blank"}, {"width", m_width}, {"height", m_height}, {"enableBeginFrameControl", true}};
    m_connection.Send("Target.createTarget", std::move(target), {},
                      [weak, view = m_view](const Json& result, const std::string& error) {
                          auto self = weak.lock();
                          if (!self || view != self->m_view) return;
                          if (!error.empty()) {
                              WriteLine("Vitrel: the browser engine cannot make a page: " + error);
                              return;
                          }
                          self->m_targetId = result.value("targetId", std::string());
                          self->m_connection.Send(
                              "Target.attachToTarget", {{"targetId", self->m_targetId}, {"flatten", true}},
                              {}, [weak, view](const Json& attached, const std::string&) {
                                  auto alive = weak.lock();
                                  if (alive && view == alive->m_view)
                                      alive->Attached(attached.value("sessionId", std::string()));
                              });
                      });
}

void ChromiumBrowser::ReplaceView() {
    // Under heavy load the shell can start a view whose every readback fails, for good: neither a new
    // page process nor a new size brings its pictures back, a new view does. The page starts over in it
    // as after a lost page process, so that whoever brings the page back brings back its state too.
    ++m_view;
    if (!m_targetId.empty()) m_connection.Send("Target.closeTarget", {{"targetId", m_targetId}});
    m_targetId.clear();
    m_sessionId.clear();
    m_mainContexts.clear();
    m_navigations = 0;
    m_endWaits = false;
    m_failure.reset();
    m_ending = m_endingForSilence = false;
    m_tickTimer.stop();
    m_processTimer.stop();
    LosePage(TerminationStatus::ViewLost, 0);
    MakeView();
}

void ChromiumBrowser::Attached(const std::string& sessionId) {
    if (sessionId.empty()) return;
    m_sessionId = sessionId;
    const auto send = [this](const char* method, Json params = Json::object()) {
        m_connection.Send(method, std::move(params), m_sessionId);
    };
    send("Page.enable");
    send("Runtime.enable");
    // The page's console is read for its texts alone: no stack is taken with each message, of which a
    // page may write thousands a second; only the top frames, for the script and line of the page's call
    // (under the console budget's), when they are shown.
    send("Runtime.setMaxCallStackSizeToCapture", {{"size", m_console.Verbose() ? 3 : 0}});
    send("Inspector.enable");
    send("Emulation.setDefaultBackgroundColorOverride",
         {{"color", {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 0}}}});
    send("Emulation.setDeviceMetricsOverride",
         {{"width", m_width}, {"height", m_height}, {"deviceScaleFactor", 1}, {"mobile", false}});
    send("Runtime.addBinding", {{"name", kFirstFrameBinding}, {"executionContextName", kWorld}});
    send("Page.addScriptToEvaluateOnNewDocument", {{"source", kFirstFrameScript}, {"worldName", kWorld}});
    // Documents are held while the page loads itself too often, and their answers are looked at before
    // they are shown (an error status is a failed load); requests on our schemes are ours to serve.
    Json patterns =
        Json::array({{{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Request"}},
                     {{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Response"}}});
    for (const std::string& scheme : m_schemes)
        patterns.push_back({{"urlPattern", ShellAddressPattern(scheme)}, {"requestStage", "Request"}});
    send("Fetch.enable", {{"patterns", std::move(patterns)}});
    m_lastAnswer = m_lastSkipReport = Clock::now();
    m_processTimer.start();
    // The page's animation frames at a display's rate, as on the other engine.
    send("Page.addScriptToEvaluateOnNewDocument", {{"source", m_displayFrames}});
    // The console's budget in every document of the page, before the page's own scripts. The shell
    // starts a navigation at once while the page process may not have taken the scripts for new
    // documents yet: the page is loaded once the last of them is answered, the rest being before it.
    const auto display = m_client->GetDisplayHandler();
    std::weak_ptr<ChromiumBrowser> weak = weak_from_this();
    m_connection.Send("Page.addScriptToEvaluateOnNewDocument",
                      Json::object({{"source", ConsoleBudgetScript(display ? display->ConsolePassKey()
                                                                           : std::string_view())}}),
                      m_sessionId, [weak, view = m_view](const Json&, const std::string&) {
                          auto self = weak.lock();
                          if (self && view == self->m_view) self->BeginPage();
                      });
}

void ChromiumBrowser::BeginPage() {
    const auto load = [this] {
        if (!m_pendingUrl.empty()) Navigate(std::exchange(m_pendingUrl, std::string()));
    };
    if (m_offline) {
        // The page's time stands still before its document starts, so that it starts at page time 0.
        m_offline->Attach(m_sessionId, load);
        return;
    }
    ArmTick();
    load();
}

void ChromiumBrowser::Navigate(const std::string& url) {
    m_url = url;
    const std::string address =
        ToShellAddress(FixedUpAddress(url).toString(QUrl::FullyEncoded).toStdString(), m_schemes);
    std::weak_ptr<ChromiumBrowser> weak = weak_from_this();
    ++m_navigations;
    m_connection.Send("Page.navigate", {{"url", address}}, m_sessionId,
                      [weak, url, view = m_view](const Json& result, const std::string& error) {
                          std::string failure = result.value("errorText", std::string());
                          if (failure.empty()) failure = error;
                          auto self = weak.lock();
                          if (self && view == self->m_view) self->Navigated(url, failure);
                      });
}

void ChromiumBrowser::Navigated(const std::string& url, const std::string& failure) {
    --m_navigations;
    if (!failure.empty()) {
        // A failed load leaves the picture transparent until the next one.
        m_blank = true;
        PaintTransparent();
        m_failure = Failure{NetErrorCode(failure), failure, url};
    }
    if (std::optional<Failure> status = std::exchange(m_statusFailure, std::nullopt);
        status && !failure.empty())
        m_failure = std::move(status);
    if (m_navigations == 0 && std::exchange(m_endWaits, false))
        EndLoad();
    else if (!m_loading)
        TellFailure();
}

void ChromiumBrowser::LoadURL(const std::string& url) {
    if (m_sessionId.empty()) {
        m_pendingUrl = url;
        return;
    }
    Navigate(url);
}

void ChromiumBrowser::Reload() {
    if (!m_sessionId.empty()) m_connection.Send("Page.reload", Json::object(), m_sessionId);
}

std::string ChromiumBrowser::GetURL() const {
    return m_url;
}

void ChromiumBrowser::ExecuteJavaScript(const std::string& code, const std::string&, int) {
    if (m_sessionId.empty()) return;
    if (!m_offline) {
        m_connection.Send("Runtime.evaluate", {{"expression", code}}, m_sessionId);
        return;
    }
    m_offline->ScriptSent();
    std::weak_ptr<ChromiumBrowser> weak = weak_from_this();
    m_connection.Send("Runtime.evaluate", {{"expression", code}}, m_sessionId,
                      [weak](const Json&, const std::string&) {
                          if (auto self = weak.lock()) self->m_offline->ScriptRan();
                      });
}

void ChromiumBrowser::Invalidate(PaintElementType type) {
    if (type == PaintElementType::View) m_gate.Refresh();
}

void ChromiumBrowser::ArmTick() {
    // A frame is begun as long before its tick as the engine takes to hand a picture back, so that the
    // picture is in the region at about its tick: half a period from the moments the element looks for
    // pictures on either side. Its frame time is the tick's all the same.
    const auto now = Clock::now();
    const auto period = std::chrono::nanoseconds(static_cast<std::int64_t>(m_clock.PeriodNanoseconds()));
    const auto lead = std::min(m_frameTurnaround, period * 9 / 10);
    m_nextTick = m_clock.NextTick(std::max(now + lead, m_lastTick + std::chrono::nanoseconds(1)));
    m_tickTimer.start(pacing::WaitUntil(m_nextTick - lead, now));
}

void ChromiumBrowser::OnTick() {
    const auto now = Clock::now();
    const auto period = std::chrono::nanoseconds(static_cast<std::int64_t>(m_clock.PeriodNanoseconds()));
    const auto tick = m_nextTick;
    ArmTick();
    if (m_sessionId.empty() || m_connection.Gone() || tick <= m_lastTick) return;
    m_lastTick = tick;
    if (m_frameInFlight != 0) {
        // A frame begun while the page moved to a new process may never come back: after a while it is
        // given up, and the engine says whether it still draws it.
        const auto waited = now - m_frameBegunAt;
        if (waited < kLongestFrame || waited < 8 * period) {
            ++m_ticksSkipped;
            ReportSkips(now);
            return;
        }
        // The picture stands still while the engine holds the frame: said once, so that a frozen picture
        // does not go unreported.
        if (!m_frameStuckReported) {
            m_frameStuckReported = true;
            WriteLine(
                "Vitrel: a frame of the page has not come back from the browser engine within a second; "
                "the picture waits for it");
        }
    }
    const std::int64_t frame = m_nextFrame++;
    m_frameInFlight = frame;
    m_frameBegunAt = now;
    ++m_framesBegun;
    BeginFrame(
        frame, tick,
        m_lastFrameDrew || m_readBackOwed || m_lastPicture.empty() ? ReadBack::kWith : ReadBack::kNone);
}

void ChromiumBrowser::BeginFrame(std::int64_t frame, Clock::time_point tick, ReadBack readBack) {
    // A read-back makes the shell draw and encode the whole picture whether anything changed or not:
    // for a page that stands still, nearly all it costs.
    Json params{{"frameTimeTicks", Milliseconds(tick)}, {"interval", m_clock.PeriodNanoseconds() / 1e6}};
    if (readBack != ReadBack::kNone) params["screenshot"] = {{"format", "png"}, {"optimizeForSpeed", true}};
    std::weak_ptr<ChromiumBrowser> weak = weak_from_this();
    m_connection.Send("HeadlessExperimental.beginFrame", std::move(params), m_sessionId,
                      [weak, frame, tick, readBack](Json& result, const std::string& error) {
                          if (auto self = weak.lock()) self->FrameBack(frame, tick, readBack, result, error);
                      });
}

void ChromiumBrowser::ReportSkips(Clock::time_point now) {
    // At most a line a minute, with the count since the last one: the ticks a slow engine costs are seen
    // without a line for each.
    if (now - m_lastSkipReport < kSkipReportInterval) return;
    const std::int64_t skipped = m_ticksSkipped - m_skipsReported;
    const std::int64_t begun = m_framesBegun - m_framesAtReport;
    m_lastSkipReport = now;
    m_skipsReported = m_ticksSkipped;
    m_framesAtReport = m_framesBegun;
    std::string line = "Vitrel: ";
    line.append(std::to_string(skipped))
        .append(" ticks found the engine's last frame not back and had no frame of their own (")
        .append(std::to_string(begun))
        .append(" frames begun since the last such line)");
    WriteLine(line);
}

void ChromiumBrowser::FrameBack(std::int64_t frame, Clock::time_point tick, ReadBack readBack, Json& result,
                                const std::string& error) {
    // A frame begun before the page process was lost shows what is gone.
    if (frame < m_firstFrameOfProcess) return;
    // A frame begun with its picture always says it drew: whether it did shows in the picture.
    if (readBack == ReadBack::kNone) {
        m_lastFrameDrew = !error.empty() || result.value("hasDamage", true);
        // A frame given up on that drew something leaves its drawing to the frame begun after it, which
        // finds nothing new to draw: that one is read back all the same.
        if (m_lastFrameDrew && frame != m_frameInFlight) m_readBackOwed = true;
        m_lastFrameDrew = m_lastFrameDrew || m_readBackOwed;
    } else if (error.empty()) {
        const auto data = result.find("screenshotData");
        m_lastFrameDrew = data == result.end() || !data->is_string() || *data != m_lastPicture;
        if (frame == m_frameInFlight) m_readBackOwed = false;
    }
    // What the frame drew is read back by a frame at the same time, which runs none of the page's
    // animation frames again; unless a later frame was begun meanwhile.
    if (readBack == ReadBack::kNone && error.empty() && m_lastFrameDrew && frame == m_frameInFlight) {
        BeginFrame(frame, tick, ReadBack::kAgain);
        return;
    }
    // A frame given up on that comes back after all still shows the page, unless a later one came first;
    // one that drew something it was not asked to show has nothing to show.
    if (error.empty() && frame > m_lastFrameTaken && !(readBack == ReadBack::kNone && m_lastFrameDrew)) {
        m_lastFrameTaken = frame;
        TakePicture(result);
    }
    if (frame != m_frameInFlight) return;
    m_frameInFlight = 0;
    // How long a picture takes to reach the region from its frame's start, smoothed: a slow frame moves
    // the next ones' start a little earlier. A frame that drew nothing took no picture to make.
    if (readBack == ReadBack::kNone) return;
    const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - m_frameBegunAt);
    m_frameTurnaround += (took - m_frameTurnaround) / 8;
}

void ChromiumBrowser::OfflinePicture(Json& result) {
    // A frame without a picture (an error, a page process that is gone) shows the last picture again,
    // so that every picture of the run is there, each once.
    const auto data = result.find("screenshotData");
    if (data != result.end() && data->is_string() && !m_processGone) {
        std::string& png = data->get_ref<std::string&>();
        if (png != m_lastPicture) {
            const QByteArray bytes = QByteArray::fromBase64(
                QByteArray::fromRawData(png.data(), static_cast<qsizetype>(png.size())));
            const std::size_t viewPixels =
                static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
            if (DecodePng(reinterpret_cast<const unsigned char*>(bytes.constData()),
                          static_cast<std::size_t>(bytes.size()), viewPixels, m_picture) &&
                m_picture.width == m_width && m_picture.height == m_height)
                m_lastPicture = std::move(png);
        }
    }
    const std::size_t bytes = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) * 4;
    if (m_picture.pixels.size() < bytes) m_picture.pixels.assign(bytes, 0);
    if (auto renderHandler = m_client->GetRenderHandler())
        renderHandler->OnPaint(shared_from_this(), PaintElementType::View, {Rect{0, 0, m_width, m_height}},
                               m_picture.pixels.data(), m_width, m_height);
}

void ChromiumBrowser::NoPicture() {
    if (++m_framesWithoutPicture < kFramesWithoutPicture) return;
    m_framesWithoutPicture = 0;
    ReplaceView();
}

void ChromiumBrowser::TakePicture(Json& result) {
    const auto data = result.find("screenshotData");
    if (data == result.end() || !data->is_string()) {
        // A frame without damage needs no picture once the page has shown one; one with damage, or any
        // before the first picture, should have had one.
        const auto damage = result.find("hasDamage");
        const bool damaged = damage != result.end() && damage->is_boolean() && damage->get<bool>();
        if (!m_loading && !m_blank && !m_processGone && (damaged || m_lastPicture.empty())) NoPicture();
        return;
    }
    m_framesWithoutPicture = 0;
    // Until the page paints, the view shows the start document; after a failed load, nothing. The same
    // PNG is the same picture.
    if (m_blank || m_processGone) return;
    std::string& png = data->get_ref<std::string&>();
    if (!m_gate.Let(png == m_lastPicture)) return;
    Paint(png);
    // Megabytes of text: kept without a copy.
    m_lastPicture = std::move(png);
}

void ChromiumBrowser::Paint(const std::string& png) {
    const QByteArray bytes =
        QByteArray::fromBase64(QByteArray::fromRawData(png.data(), static_cast<qsizetype>(png.size())));
    // The shell draws the view at its size; anything else is no picture of it.
    const std::size_t viewPixels = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
    if (!DecodePng(reinterpret_cast<const unsigned char*>(bytes.constData()),
                   static_cast<std::size_t>(bytes.size()), viewPixels, m_picture) ||
        m_picture.width != m_width || m_picture.height != m_height)
        return;
    if (auto renderHandler = m_client->GetRenderHandler())
        renderHandler->OnPaint(shared_from_this(), PaintElementType::View, {Rect{0, 0, m_width, m_height}},
                               m_picture.pixels.data(), m_width, m_height);
}

void ChromiumBrowser::PaintTransparent() {
    m_lastPicture.clear();
    if (!m_gate.Shown()) return;
    const std::vector<unsigned char> clear(static_cast<std::size_t>(m_width) *
                                           static_cast<std::size_t>(m_height) * 4);
    if (auto renderHandler = m_client->GetRenderHandler())
        renderHandler->OnPaint(shared_from_this(), PaintElementType::View, {Rect{0, 0, m_width, m_height}},
                               clear.data(), m_width, m_height);
}

void ChromiumBrowser::EndLoad() {
    // A document that never reports its first frame is shown once its load has ended.
    ShowPage();
    TellFailure();
    if (auto load = m_client->GetLoadHandler()) load->OnLoadEnd(shared_from_this(), shared_from_this());
}

void ChromiumBrowser::TellFailure() {
    if (!m_failure) return;
    const Failure failure = std::move(*m_failure);
    m_failure.reset();
    if (auto load = m_client->GetLoadHandler())
        load->OnLoadError(shared_from_this(), shared_from_this(), failure.code, failure.text, failure.url);
}

void ChromiumBrowser::ShowPage() {
    if (m_gate.Show() && m_blank) PaintTransparent();
}

void ChromiumBrowser::OnEvent(const std::string& method, const Json& params) {
    if (m_offline) m_offline->OnEvent(method);
    const auto isMainFrame = [this](const Json& frameId) {
        return frameId.is_string() && frameId == m_targetId;
    };
    if (method == "Page.frameStartedLoading") {
        if (!isMainFrame(params.value("frameId", Json()))) return;
        m_loading = true;
        m_endWaits = false;  // the end of a load that is over now
        if (m_processGone) {
            // A new page process: it gets a full silence of its own.
            m_processGone = false;
            m_lastAnswer = Clock::now();
        }
        if (auto load = m_client->GetLoadHandler()) load->OnLoadStart(shared_from_this(), shared_from_this());
    } else if (method == "Page.frameNavigated") {
        const Json& navigated = params.value("frame", Json::object());
        if (navigated.contains("parentId") || !isMainFrame(navigated.value("id", Json()))) return;
        // The engine's error page stands in for a document that could not be loaded: it is not shown.
        m_blank = navigated.contains("unreachableUrl");
        if (m_blank)
            PaintTransparent();
        else
            m_url = FromShellAddress(navigated.value("url", m_url), m_schemes);
    } else if (method == "Page.frameStoppedLoading") {
        if (!isMainFrame(params.value("frameId", Json())) || !m_loading) return;
        m_loading = false;
        if (m_processGone) return;
        if (m_navigations > 0) {
            m_endWaits = true;
            return;
        }
        EndLoad();
    } else if (method == "Runtime.bindingCalled") {
        if (params.value("name", std::string()) == kFirstFrameBinding) ShowPage();
    } else if (method == "Runtime.executionContextCreated") {
        const Json& context = params.value("context", Json::object());
        const Json& aux = context.value("auxData", Json::object());
        if (aux.value("isDefault", false) && isMainFrame(aux.value("frameId", Json())))
            m_mainContexts.insert(context.value("id", 0LL));
    } else if (method == "Runtime.executionContextDestroyed") {
        m_mainContexts.erase(params.value("executionContextId", 0LL));
    } else if (method == "Runtime.executionContextsCleared") {
        m_mainContexts.clear();
    } else if (method == "Runtime.consoleAPICalled") {
        OnConsole(params);
    } else if (method == "Runtime.exceptionThrown") {
        OnException(params);
    } else if (method == "Page.frameRequestedNavigation") {
        // The next document request of the main frame is the page's own doing.
        if (isMainFrame(params.value("frameId", Json())) &&
            params.value("disposition", std::string("currentTab")) == "currentTab")
            m_pageNavigationAsked = true;
    } else if (method == "Fetch.requestPaused") {
        if (params.contains("responseStatusCode") || params.contains("responseErrorReason"))
            OnDocumentAnswered(params);
        else if (!HoldsPageNavigation(params))
            OnRequestPaused(params);
    } else if (method == "Page.javascriptDialogOpening") {
        // Nobody is there to answer a dialog: it would hold the page for good.
        m_connection.Send("Page.handleJavaScriptDialog", {{"accept", false}}, m_sessionId);
    }
}

void ChromiumBrowser::OnConsole(const Json& params) {
    if (!m_mainContexts.contains(params.value("executionContextId", 0LL))) return;
    const std::string type = params.value("type", std::string());
    std::string message;
    for (const Json& argument : params.value("args", Json::array())) {
        if (!message.empty()) message.push_back(' ');
        message += Text(argument);
    }
    if (const std::optional<std::size_t> heldBack = HeldBackCount(message)) {
        m_console.HeldBack(*heldBack);
        return;
    }
    const ConsoleLevel level = type == "error" || type == "assert" ? ConsoleLevel::Error
                               : type == "warning"                 ? ConsoleLevel::Warning
                                                                   : ConsoleLevel::Info;
    Console(level, message, params);
}

bool ChromiumBrowser::WantsConsole(std::string_view event) const {
    if (m_console.Verbose()) return true;
    const auto display = m_client->GetDisplayHandler();
    if (!display) return false;
    // The arguments' texts stand in the event as JSON strings: a prefix of letters and colons as it is.
    const std::string_view prefix = display->TakenConsolePrefix();
    return prefix.empty() || event.find(prefix) != std::string_view::npos;
}

void ChromiumBrowser::Console(ConsoleLevel level, const std::string& message, const Json& where) {
    auto display = m_client->GetDisplayHandler();
    const bool taken = display && display->OnConsoleMessage(shared_from_this(), level, message);
    if (taken || !m_console.Verbose()) return;
    // An exception names its script and line itself; a console call's are its stack's top frame. The
    // protocol counts lines from 0.
    Json frame = where;
    if (!frame.contains("url")) {
        // The console budget's own frame has no address.
        frame = Json::object();
        for (const Json& call : where.value("stackTrace", Json::object()).value("callFrames", Json::array()))
            if (!call.value("url", std::string()).empty()) {
                frame = call;
                break;
            }
    }
    const std::string source = FromShellAddress(frame.value("url", std::string()), m_schemes);
    m_console.Echo(message, source, source.empty() ? 0 : frame.value("lineNumber", -1) + 1);
}

void ChromiumBrowser::OnException(const Json& params) {
    const Json& details = params.value("exceptionDetails", Json::object());
    if (!m_mainContexts.contains(details.value("executionContextId", 0LL))) return;
    std::string message = details.value("text", std::string("Uncaught"));
    if (const auto exception = details.find("exception");
        exception != details.end() && exception->is_object()) {
        const std::string description = Text(*exception);
        message.append(" ").append(description, 0, description.find('\n'));
    }
    Console(ConsoleLevel::Error, message, details);
}

bool ChromiumBrowser::HoldsPageNavigation(const Json& params) {
    if (params.value("resourceType", std::string()) != "Document" ||
        params.value("frameId", std::string()) != m_targetId || !std::exchange(m_pageNavigationAsked, false))
        return false;
    const auto request = m_client->GetRequestHandler();
    const std::string url =
        FromShellAddress(params.value("request", Json::object()).value("url", std::string()), m_schemes);
    const std::chrono::milliseconds pause =
        request ? request->OnPageNavigates(shared_from_this(), url) : std::chrono::milliseconds(0);
    if (pause.count() <= 0) return false;
    // The page's old document stays on air meanwhile; a newer navigation of the page's ends this one.
    std::weak_ptr<ChromiumBrowser> weak = weak_from_this();
    PostDelayedTask(
        [weak, params, view = m_view] {
            auto self = weak.lock();
            if (self && view == self->m_view) self->OnRequestPaused(params);
        },
        pause.count());
    return true;
}

void ChromiumBrowser::OnDocumentAnswered(const Json& params) {
    const std::string requestId = params.value("requestId", std::string());
    const Json status = params.value("responseStatusCode", Json());
    if (params.value("frameId", std::string()) != m_targetId || !status.is_number_integer() ||
        status.get<int>() < kFirstErrorStatus) {
        m_connection.Send("Fetch.continueRequest", {{"requestId", requestId}}, m_sessionId);
        return;
    }
    // The server's own page about the error is not the page: the load fails, the picture goes empty, and
    // the failure is told with the status instead of the engine's error.
    const std::string url = params.value("request", Json::object()).value("url", std::string());
    m_statusFailure = Failure{status.get<int>(), params.value("responseStatusText", std::string()),
                              FromShellAddress(url, m_schemes)};
    m_connection.Send("Fetch.failRequest", {{"requestId", requestId}, {"errorReason", "Failed"}},
                      m_sessionId);
}

void ChromiumBrowser::OnRequestPaused(const Json& params) {
    const std::string requestId = params.value("requestId", std::string());
    const std::string url = params.value("request", Json::object()).value("url", std::string());
    if (!ParseShellAddress(url, m_schemes) && FromShellAddress(url, m_schemes) == url) {
        // A document of the web or of a file: the engine loads it.
        m_connection.Send("Fetch.continueRequest", {{"requestId", requestId}}, m_sessionId);
        return;
    }
    EngineContext* context = Context();
    if (context && context->schemeRequests)
        context->schemeRequests->Serve(params, m_sessionId, m_schemes);
    else
        m_connection.Send("Fetch.failRequest", {{"requestId", requestId}, {"errorReason", "AccessDenied"}},
                          m_sessionId);
}

void ChromiumBrowser::ProcessGone(const std::string& how, int code) {
    if (m_processGone) return;
    TerminationStatus status = how == "killed"    ? TerminationStatus::ProcessWasKilled
                               : how == "crashed" ? TerminationStatus::ProcessCrashed
                               : how == "oom"     ? TerminationStatus::ProcessOom
                                                  : TerminationStatus::AbnormalTermination;
    if (m_ending) {
        status = m_endingForSilence ? TerminationStatus::ProcessWasKilled : TerminationStatus::ProcessOom;
        code = SIGKILL;
    }
    m_ending = m_endingForSilence = false;
    LosePage(status, code);
}

void ChromiumBrowser::LosePage(TerminationStatus status, int code) {
    m_processGone = true;
    m_gate.Lose();
    m_loading = false;
    m_frameInFlight = 0;
    m_firstFrameOfProcess = m_nextFrame;
    m_framesWithoutPicture = 0;
    m_questionOut = false;
    m_silenceReported = false;
    m_lastPicture.clear();
    // Told from the next turn of the loop, as the other binding does: the engine is still handling it.
    std::weak_ptr<ChromiumBrowser> weak = weak_from_this();
    PostDelayedTask(
        [weak, status, code] {
            auto self = weak.lock();
            if (!self) return;
            if (auto request = self->m_client->GetRequestHandler())
                request->OnRenderProcessTerminated(self, status, code);
        },
        0);
}

void ChromiumBrowser::AskProcess() {
    if (m_sessionId.empty() || m_processGone || m_ending || m_connection.Gone()) return;
    const auto now = Clock::now();
    const EngineContext* context = Context();
    if (const std::int64_t limit = context ? context->settings.renderProcessMemoryLimit : 0; limit > 0) {
        std::weak_ptr<ChromiumBrowser> weak = weak_from_this();
        m_connection.Send("SystemInfo.getProcessInfo", Json::object(), {},
                          [weak, limit](const Json& result, const std::string&) {
                              auto self = weak.lock();
                              if (!self || self->m_processGone || self->m_ending) return;
                              for (const Json& process : result.value("processInfo", Json::array())) {
                                  if (process.value("type", std::string()) != "renderer") continue;
                                  const auto pid = static_cast<pid_t>(process.value("id", 0));
                                  if (pid <= 0 || platform::ResidentBytes(pid) <= limit) continue;
                                  self->m_ending = true;
                                  self->m_endingForSilence = false;
                                  kill(pid, SIGKILL);
                                  return;
                              }
                          });
    }
    if (m_questionOut && !m_silenceReported && now - m_lastAnswer >= kSilence) {
        m_silenceReported = true;
        if (auto request = m_client->GetRequestHandler())
            request->OnRenderProcessUnresponsive(shared_from_this(),
                                                 std::make_shared<UnresponsiveCallback>(weak_from_this()));
        return;
    }
    // A question can be lost when the page moves to a new process: one that is not answered soon is
    // asked again, while the silence goes on counting from the last answer.
    if (m_questionOut && now - m_lastAsked < kAskAgain) return;
    m_questionOut = true;
    m_lastAsked = now;
    std::weak_ptr<ChromiumBrowser> weak = weak_from_this();
    m_connection.Send("Runtime.evaluate", {{"expression", "0"}, {"silent", true}}, m_sessionId,
                      [weak](const Json&, const std::string&) {
                          auto self = weak.lock();
                          if (!self) return;
                          self->m_questionOut = false;
                          self->m_silenceReported = false;
                          self->m_lastAnswer = Clock::now();
                      });
}

void ChromiumBrowser::WaitForProcess() {
    m_lastAnswer = Clock::now();
    m_silenceReported = false;
}

void ChromiumBrowser::EndProcess(bool forSilence) {
    if (m_sessionId.empty() || m_processGone) return;
    m_ending = true;
    m_endingForSilence = forSilence;
    // Ended on the page process's own IO thread: a main thread stuck in a script cannot hold it.
    m_connection.Send("Page.crash", Json::object(), m_sessionId);
}

}  // namespace engine::chromium
