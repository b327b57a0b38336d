#pragma once

// The actions a host asks of the page (update, play, stop, a call of one of its functions...), on their
// way to the renderer: checked, made into messages, kept in order while no renderer reads them, and
// written to the renderer's standard input without ever waiting for it. A message is a 4-byte
// little-endian length, then the action as one JSON object in UTF-8; texts travel as JSON strings, never
// as script. The renderer answers on the same socket, see renderer_reports.h.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/title_history.h"

namespace plugin::link {

// The most one text of an action may hold, in UTF-8 bytes.
inline constexpr std::size_t kMaxActionText = std::size_t{1} << 20;

// Whether `text` is one JSON value that nests no deeper than frame::kMaxJsonDepth.
bool IsJson(std::string_view text);
// Whether `text` is UTF-8 that a JSON string can carry.
bool IsCarriableText(std::string_view text);

std::string ActionMessage(const nlohmann::json& action);

// The actions on their way to one page, and what the renderers that read them have been given so far.
class ActionQueue {
public:
    static constexpr std::size_t kMaxWaiting = 1024;

    // False when kMaxWaiting actions wait already.
    bool Push(const nlohmann::json& action);
    // Writes what the renderer's input takes now, in order; false when its reader has gone. An action
    // written whole counts as the page's from then on: a later renderer is given it in the "begin" message.
    bool Flush(int input);
    // Writes what waits, then `last` right behind it, for a renderer that is about to end: true when all of
    // it went out whole. `last` is never kept: a later renderer does not get it.
    bool FlushThen(int input, const nlohmann::json& last);
    // A new renderer: it is first given the "begin" message of what the last ones were given, then reads
    // from the start of the first action that waits, even one written in part to the renderer before it.
    void Restart();
    // A new page: drops every action that waits and what the last page was given (but not the data).
    void Clear();
    std::size_t Waiting() const;

    // The data a graphic's load() gets; empty: none.
    void SetData(std::string json);

private:
    struct Entry {
        std::string message;
        nlohmann::json action;  // null for the begin message
    };

    mutable std::mutex m_mutex;
    std::deque<Entry> m_messages;
    std::size_t m_written = 0;  // of the first message
    frame::TitleHistory m_history;
};

}  // namespace plugin::link
