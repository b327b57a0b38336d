#pragma once

// The actions a host asks of the page, on their way to the renderer: numbered, made into messages, kept in
// order while no renderer reads them, and written to the renderer's action socket without ever waiting
// for it. A message is a 4-byte little-endian length, then the action as one JSON object in UTF-8 (the
// message form of common/page_action.h, with the action's "id"); texts travel as JSON strings, never as
// script. It also knows which actions the renderer that reads them has been given and not yet answered,
// so that only those answers count, each once.
//
// Not thread-safe: the action channel holds it under its lock.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/page_action.h"
#include "common/title_history.h"

namespace plugin::link {

// An action the page was given or was to be given, by its id and verb.
struct AskedAction {
    std::uint64_t id = 0;
    std::string verb;
};

class ActionQueue {
public:
    static constexpr std::size_t kMaxWaiting = 1024;

    // The action's id; none when kMaxWaiting actions wait already.
    std::optional<std::uint64_t> Push(const frame::PageAction& action,
                                      std::optional<std::int64_t> atUs = std::nullopt);
    // Queues the message that asks a renderer to dispose of its graphic, after what waits.
    void PushDispose();
    // Writes what the socket takes now, in order; false when its reader has gone. An action written whole
    // counts as the page's from then on (a later renderer is given it in the "begin" message) and waits
    // for its answer.
    bool Flush(int socket);
    bool Unwritten() const { return !m_messages.empty(); }
    // A new renderer: it is first given the "begin" message of what the last ones were given (with the
    // load's id while no renderer has answered it), then reads from the start of the first action that
    // waits, even one written in part to the renderer before it. A dispose that waits is dropped.
    void Restart();
    // The renderer that had the actions written whole to it has ended: those it did not answer, but the
    // load (which the next begin asks again).
    std::vector<AskedAction> CutOff();
    // The verb of the action `id` when the renderer was given it and has not yet answered it; it then
    // counts as answered.
    std::optional<std::string> Answered(std::uint64_t id);
    // A new page: drops what waits (returned, for their answers) and what the last page was given (but not
    // the data); the next renderer loads it anew under a new load id.
    std::vector<AskedAction> Clear();
    std::size_t Waiting() const { return m_messages.size(); }

    // The data a graphic's load() gets; empty: none.
    void SetData(std::string json);
    // Where the page is to come back to, as a "begin" message (see common/title_history.h).
    void SetHistory(const nlohmann::json& begin);

private:
    struct Entry {
        std::uint64_t id = 0;  // 0 for begin and dispose
        std::string verb;
        std::string message;
        nlohmann::json action;  // what the history learns; null for begin and dispose
    };

    std::deque<Entry> m_messages;
    std::size_t m_written = 0;  // of the first message
    std::uint64_t m_lastId = 0;
    std::map<std::uint64_t, std::string> m_given;  // written whole, not answered
    std::optional<std::uint64_t> m_load;           // asked, not answered
    bool m_loadAsked = false;                      // for this page
    std::string m_data;
    frame::TitleHistory m_history;
};

}  // namespace plugin::link
