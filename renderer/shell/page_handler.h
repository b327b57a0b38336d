#pragma once

// The client of windowed mode: page titles onto the native window, the start page's address field (see
// start_page.h), the list of open browsers that ends the message loop when its last browser closes, and a
// short page of its own for failed loads.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "renderer/engine/client.h"

namespace renderer {

class PageHandler : public engine::Client,
                    public engine::DisplayHandler,
                    public engine::LifeSpanHandler,
                    public engine::LoadHandler,
                    public std::enable_shared_from_this<PageHandler> {
public:
    explicit PageHandler(bool viewsMode);
    ~PageHandler() override;
    PageHandler(const PageHandler&) = delete;
    PageHandler& operator=(const PageHandler&) = delete;

    // The one page handler that currently exists, or null.
    static engine::RefPtr<PageHandler> Current();

    engine::RefPtr<engine::DisplayHandler> GetDisplayHandler() override { return shared_from_this(); }
    engine::RefPtr<engine::LifeSpanHandler> GetLifeSpanHandler() override { return shared_from_this(); }
    engine::RefPtr<engine::LoadHandler> GetLoadHandler() override { return shared_from_this(); }

    void OnTitleChange(const engine::RefPtr<engine::Browser>& browser, const std::string& title) override;
    // The start page's typed address is loaded in its window, and kept from the log.
    bool OnConsoleMessage(const engine::RefPtr<engine::Browser>& browser, engine::ConsoleLevel level,
                          const std::string& message) override;
    std::string_view TakenConsolePrefix() const override;
    void OnAfterCreated(const engine::RefPtr<engine::Browser>& browser) override;
    void OnBeforeClose(const engine::RefPtr<engine::Browser>& browser) override;
    void OnLoadError(const engine::RefPtr<engine::Browser>& browser,
                     const engine::RefPtr<engine::Frame>& frame, int errorCode, const std::string& errorText,
                     const std::string& failedUrl) override;

    std::size_t OpenBrowserCount() const { return m_openBrowsers.size(); }
    // The secret the start page tells its addresses under.
    const std::string& OpenSecret() const { return m_openSecret; }

private:
    bool m_viewsMode;
    std::string m_openSecret;
    std::vector<engine::RefPtr<engine::Browser>> m_openBrowsers;
};

// Whether the engine's Chrome runtime was asked for on the engine's command line; asked once per process.
bool ChromeRuntimeEnabled();
void ForgetChromeRuntimeAnswer();  // for tests that change the command line

// "data:" + mime type + ";base64," + the URI-encoded base-64 text of `data`.
std::string MakeDataUri(const std::string& data, const std::string& mimeType);

// The top-level native window of `browser` gets `title` as its text; nothing happens without one.
void SetNativeTitle(const engine::RefPtr<engine::Browser>& browser, const std::string& title);

// The page shown for a failed load; the address and the error text are HTML-escaped.
std::string ErrorPageHtml(int errorCode, const std::string& errorText, const std::string& failedUrl);

}  // namespace renderer
