/*
 * Stands in for a browser, its main frame and its host without loading, running or painting
 * anything. Code under test goes through the engine interfaces, and the test then reads the
 * recorded calls through the concrete accessors. The browser shares ownership of one frame and one
 * host, which stay the same for its whole life.
 */
#pragma once

// An in-memory browser for unit tests: it records the scripts and loads it is asked for.

#include <string>
#include <vector>

#include "renderer/engine/browser.h"

namespace engine::fake {

struct ScriptCall {
    std::string code;
    std::string scriptUrl;
    int startLine = 0;
};

class FakeFrame : public Frame {
public:
    // The starting address is not counted as a load, so Loads begins empty.
    explicit FakeFrame(std::string url) : m_url(std::move(url)) {}

    std::string GetURL() const override { return m_url; }
    // The new address shows in GetURL at once, and no load handler is told; a test makes those
    // calls itself.
    void LoadURL(const std::string& url) override {
        m_url = url;
        m_loads.push_back(url);
    }
    void ExecuteJavaScript(const std::string& code, const std::string& scriptUrl, int startLine) override {
        m_scripts.push_back({code, scriptUrl, startLine});
    }

    const std::vector<ScriptCall>& Scripts() const { return m_scripts; }
    const std::vector<std::string>& Loads() const { return m_loads; }

private:
    std::string m_url;
    std::vector<ScriptCall> m_scripts;
    std::vector<std::string> m_loads;
};

// A native window stand-in: its handle points at its text.
class FakeHost : public BrowserHost {
public:
    explicit FakeHost(bool windowed) : m_windowed(windowed) {}
    WindowHandle GetWindowHandle() const override {
        // The fake SetWindowText writes through this pointer, hence the const_cast. The handle is
        // valid only while the host lives.
        return m_windowed ? const_cast<std::string*>(&m_text) : nullptr;
    }
    void Invalidate(PaintElementType) override { ++m_invalidations; }
    const std::string& WindowText() const { return m_text; }
    int Invalidations() const { return m_invalidations; }

private:
    bool m_windowed;
    std::string m_text;
    int m_invalidations = 0;
};

class FakeBrowser : public Browser {
public:
    explicit FakeBrowser(std::string url = "about:blank", bool windowed = false)
        : m_frame(std::make_shared<FakeFrame>(std::move(url))),
          m_host(std::make_shared<FakeHost>(windowed)) {}

    RefPtr<Frame> GetMainFrame() override { return m_frame; }
    RefPtr<BrowserHost> GetHost() override { return m_host; }
    // Identity is the object's address, so a null browser is never the same.
    bool IsSame(const RefPtr<Browser>& other) const override { return other.get() == this; }
    // Counted here only: the frame's Loads and address do not change.
    void Reload() override { ++m_reloads; }

    int Reloads() const { return m_reloads; }
    FakeFrame& MainFrame() { return *m_frame; }
    FakeHost& Host() { return *m_host; }

private:
    RefPtr<FakeFrame> m_frame;
    RefPtr<FakeHost> m_host;
    int m_reloads = 0;
};

}  // namespace engine::fake
