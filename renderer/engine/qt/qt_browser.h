#pragma once

// A browser on a QML WebEngineView: windowless (rendered into an image through a render control, each
// rendered picture handed to the client's render handler) or in an ordinary visible window.

#include <QImage>
#include <QObject>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickWindow>
#include <QTimer>
#include <memory>
#include <optional>

#include "common/picture_clock.h"
#include "renderer/engine/browser.h"
#include "renderer/engine/client.h"
#include "renderer/engine/console_budget.h"
#include "renderer/engine/console_echo.h"
#include "renderer/engine/qt/page_process_monitor.h"
#include "renderer/engine/qt/view_events.h"
#include "renderer/engine/runtime.h"
#include "renderer/pacing/picture_gate.h"

namespace engine::qt {

class QtBrowser : public Browser,
                  public BrowserHost,
                  public Frame,
                  public std::enable_shared_from_this<QtBrowser> {
public:
    explicit QtBrowser(RefPtr<Client> client) : m_client(std::move(client)) {}
    static RefPtr<QtBrowser> CreateWindowless(const RefPtr<Client>& client, const std::string& url,
                                              const BrowserSettings& settings);
    static RefPtr<QtBrowser> CreateWindowed(const RefPtr<Client>& client, const std::string& url,
                                            const std::string& windowName, const BrowserSettings& settings);
    ~QtBrowser() override;

    // Browser
    RefPtr<Frame> GetMainFrame() override { return shared_from_this(); }
    RefPtr<BrowserHost> GetHost() override { return shared_from_this(); }
    bool IsSame(const RefPtr<Browser>& other) const override { return other.get() == this; }
    void Reload() override;
    // BrowserHost
    WindowHandle GetWindowHandle() const override;
    // The view is rendered again at the next tick of the picture clock.
    void Invalidate(PaintElementType type) override;
    // Frame
    std::string GetURL() const override;
    void LoadURL(const std::string& url) override;
    void ExecuteJavaScript(const std::string& code, const std::string& scriptUrl, int startLine) override;

    // Closes the window (windowed) or stops rendering, and tells the client.
    void Close();
    QObject* ViewItem() const { return m_item; }
    PageProcessMonitor& Monitor() { return *m_monitor; }

private:
    bool CreateView(QQuickWindow* window, const BrowserSettings& settings);
    void ConnectEvents();
    // Whether a navigation of the main frame of Qt's `type` goes ahead now.
    bool NavigationGoesAhead(const std::string& url, int type);
    void ShowPage();
    // The view shows something new: it is rendered at the next tick of the picture clock.
    void MarkChanged();
    void ArmTick();
    void OnTick();
    void Render();

    RefPtr<Client> m_client;
    std::unique_ptr<QQuickRenderControl> m_renderControl;
    std::unique_ptr<QQuickWindow> m_window;
    QImage m_image;
    ViewEvents m_events;
    QQuickItem* m_item = nullptr;  // owned by m_window's content item
    std::unique_ptr<PageProcessMonitor> m_monitor;
    std::optional<frame::PictureClock> m_clock;  // windowless only
    QTimer m_tickTimer;                          // armed only while something waits for its tick
    frame::PictureClock::Clock::time_point m_lastRender = frame::PictureClock::Clock::time_point::min();
    bool m_changed = false;
    bool m_closed = false;
    pacing::PictureGate m_gate;  // which renders go to the render handler
    ConsoleEcho m_console;
    ConsolePlace m_nextConsolePlace;      // where the page wrote its next console message, as the budget said
    bool m_processGone = false;           // the page process ended and no load has started since
    int m_ownReloads = 0;                 // reloads asked of the view whose navigation has not come
    std::uint64_t m_heldNavigations = 0;  // counts the page's own navigations
    int m_refusedLoads = 0;               // refused navigations whose load has not started
    bool m_inRefusedLoad = false;
};

}  // namespace engine::qt
