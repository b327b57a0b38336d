#pragma once

// The pictures of an offline run on the headless shell. The page's time is the shell's virtual time
// (Date, performance.now(), timers, animation frames, CSS and Web Animations all read it), which moves
// only when we let it: to picture n's page time, then one begun frame with that time as its frame time,
// then nothing until the picture has been taken. While the page fetches something its time stands
// still, so every picture shows what it loaded at the same page time in every run; a fetch that holds
// the time longer than kLoadBound is said in one line and the page's loads are stopped.
//
// A frame is first begun without a picture: the shell then draws only what changed and says whether
// anything did. Only a frame that changed is read back, by a second frame begun at the same frame time
// (which runs no animation frame callback again and moves no animation: it draws what the first one
// committed); one that did not shows the last picture again, byte for byte. So a still picture costs no
// read-back, encoding or decoding.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "common/offline_run.h"

namespace engine::chromium {

class DevToolsConnection;

// Date.now() at page time 0: the same in every run (2025-01-01 00:00:00 UTC).
inline constexpr double kOfflineEpochSeconds = 1735689600;
// The longest the page's fetches may hold its time for one picture.
inline constexpr auto kLoadBound = std::chrono::seconds(10);
// How often the region is looked at while the last picture waits to be taken.
inline constexpr auto kTakenPoll = std::chrono::milliseconds(1);

class OfflineFrames {
public:
    struct Hooks {
        // The last picture has been taken (the next may be made).
        std::function<bool()> taken;
        // Page time has reached picture n's: what is due then is handed to the page now. A copy of
        // `hold` kept holds the picture until it goes.
        std::function<void(std::int64_t picture, std::int64_t pageTimeUs, const std::shared_ptr<void>& hold)>
            due;
        // Picture n's frame is back: `result` is beginFrame's answer with the picture, or without one
        // when nothing changed since the last (or on an error, then empty).
        std::function<void(std::int64_t picture, nlohmann::json& result)> back;
    };

    OfflineFrames(DevToolsConnection& connection, frame::OfflineRun run, Hooks hooks);

    // The page's session is there: its time stands still from now on. `ready` is called once it does,
    // before anything is loaded into it.
    void Attach(const std::string& sessionId, std::function<void()> ready);
    // Scripts of ours sent to the page and not yet run: a frame is begun only once every script sent
    // before it has run, so that what it did is in the picture.
    void ScriptSent() { ++m_scriptsOut; }
    void ScriptRan();
    void OnEvent(const std::string& method);

private:
    void Next();
    void Advance(std::int64_t toUs);
    void BudgetSpent();
    void LoadsHeld();
    // A hold of the picture let go: the last one lets the frame begin.
    void HoldGone(std::int64_t picture);
    void Begin();
    // Begins picture n's frame; `readBack` asks for its picture.
    void BeginFrame(bool readBack);
    void FrameBack(std::int64_t picture, bool readBack, nlohmann::json& result, const std::string& error);

    DevToolsConnection& m_connection;
    frame::OfflineRun m_run;
    Hooks m_hooks;
    std::string m_sessionId;
    std::int64_t m_ticksBaseUs = 0;  // the shell's monotonic time at page time 0
    std::int64_t m_pageTimeUs = 0;   // where the page's time stands
    std::int64_t m_picture;
    enum class State { Waiting, Advancing, Scripts, Drawing, Done } m_state = State::Waiting;
    int m_scriptsOut = 0;
    int m_holds = 0;  // the holds of the current picture not yet let go
    // Answers that come after the run has gone find this gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QObject m_timerOwner;
    QTimer m_poll;
    QTimer m_loadTimer;
};

}  // namespace engine::chromium
