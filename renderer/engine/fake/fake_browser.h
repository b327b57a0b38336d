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
    explicit FakeFrame(std::string url) : m_url(std::move(url)) {}

    std::string GetURL() const override { return m_url; }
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

class FakeBrowser : public Browser {
  public:
    explicit FakeBrowser(std::string url = "about:blank")
        : m_frame(std::make_shared<FakeFrame>(std::move(url))) {}

    RefPtr<Frame> GetMainFrame() override { return m_frame; }
    bool IsSame(const RefPtr<Browser>& other) const override { return other.get() == this; }

    FakeFrame& MainFrame() { return *m_frame; }

  private:
    RefPtr<FakeFrame> m_frame;
};

}  // namespace engine::fake
