#include "renderer/shell/page_handler.h"

#include <optional>

#include "renderer/engine/browser_view.h"
#include "renderer/engine/command_line.h"
#include "renderer/engine/encoding.h"
#include "renderer/engine/runtime.h"
#include "renderer/shell/answer_mark.h"
#include "renderer/shell/start_page.h"

namespace renderer {

namespace {

PageHandler* g_currentPageHandler = nullptr;
int g_chromeRuntimeEnabled = -1;  // -1: not asked yet

// Works in one pass over the input, so the ampersand of an entity just added is not escaped again:
// a single "<" grows to four characters and is left at that.
std::string EscapeHtml(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped.push_back(c);
        }
    }
    return escaped;
}

}  // namespace

PageHandler::PageHandler(bool viewsMode) : m_viewsMode(viewsMode), m_openSecret(NewSecret()) {
    g_currentPageHandler = this;
}

PageHandler::~PageHandler() {
    // A newer handler may have taken the place since, and it must stay current.
    if (g_currentPageHandler == this) g_currentPageHandler = nullptr;
}

engine::RefPtr<PageHandler> PageHandler::Current() {
    // The lock gives null until a shared pointer owns the handler and again once the last owner is
    // gone, so one still being built or destroyed is not handed out.
    return g_currentPageHandler ? g_currentPageHandler->weak_from_this().lock() : nullptr;
}

void PageHandler::OnTitleChange(const engine::RefPtr<engine::Browser>& browser, const std::string& title) {
    if (m_viewsMode) {
        if (auto view = engine::BrowserView::GetForBrowser(browser))
            if (auto window = view->GetWindow()) window->SetTitle(title);
        return;
    }
    if (!ChromeRuntimeEnabled()) SetNativeTitle(browser, title);
}

bool PageHandler::OnConsoleMessage(const engine::RefPtr<engine::Browser>& browser, engine::ConsoleLevel,
                                   const std::string& message) {
    const std::optional<std::string> address = TypedAddress(message, m_openSecret);
    if (!address) return false;
    if (auto frame = browser ? browser->GetMainFrame() : nullptr) frame->LoadURL(*address);
    return true;
}

std::string_view PageHandler::TakenConsolePrefix() const {
    return kOpenMark;
}

void PageHandler::OnAfterCreated(const engine::RefPtr<engine::Browser>& browser) {
    m_openBrowsers.push_back(browser);
}

void PageHandler::OnBeforeClose(const engine::RefPtr<engine::Browser>& browser) {
    for (auto it = m_openBrowsers.begin(); it != m_openBrowsers.end(); ++it) {
        // Browsers are matched with IsSame, not by pointer. The loop has to end after the erase,
        // which invalidates the iterator.
        if ((*it)->IsSame(browser)) {
            m_openBrowsers.erase(it);
            break;
        }
    }
    if (m_openBrowsers.empty()) engine::QuitMessageLoop();
}

void PageHandler::OnLoadError(const engine::RefPtr<engine::Browser>&,
                              const engine::RefPtr<engine::Frame>& frame, int errorCode,
                              const std::string& errorText, const std::string& failedUrl) {
    if (ChromeRuntimeEnabled()) return;
    // An aborted load, such as one replaced by another navigation, is no failure to show.
    if (errorCode == engine::kErrAborted) return;
    if (frame) frame->LoadURL(MakeDataUri(ErrorPageHtml(errorCode, errorText, failedUrl), "text/html"));
}

std::string ErrorPageHtml(int errorCode, const std::string& errorText, const std::string& failedUrl) {
    // Both texts come from outside (the address can be crafted): escaped, they can only ever be text.
    return "<html><body bgcolor=\"white\"><h2>Failed to load URL " + EscapeHtml(failedUrl) + " with error " +
           EscapeHtml(errorText) + " (" + std::to_string(errorCode) + ").</h2></body></html>";
}

bool ChromeRuntimeEnabled() {
    // The switch is looked up on the first call only; the answer is stored as 0 or 1, which leaves
    // -1 free for "not asked".
    if (g_chromeRuntimeEnabled < 0)
        g_chromeRuntimeEnabled =
            engine::CommandLine::GetGlobalCommandLine()->HasSwitch("enable-chrome-runtime");
    return g_chromeRuntimeEnabled == 1;
}

void ForgetChromeRuntimeAnswer() {
    g_chromeRuntimeEnabled = -1;
}

std::string MakeDataUri(const std::string& data, const std::string& mimeType) {
    // Base-64 text can hold "+", "/" and "=", which have meanings of their own in an address,
    // hence the second encoding.
    return "data:" + mimeType + ";base64," +
           engine::URIEncode(engine::Base64Encode(data.data(), data.size()), false);
}

void SetNativeTitle(const engine::RefPtr<engine::Browser>& browser, const std::string& title) {
    if (!browser) return;
    if (auto host = browser->GetHost()) engine::SetWindowText(host->GetWindowHandle(), title);
}

}  // namespace renderer
