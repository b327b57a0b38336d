#pragma once

// Where the host has brought the page so far, as far as a fresh document needs to know it to show the same
// thing: the data it was last given, whether it plays and at which step, and (for a plain page, whose
// functions we cannot see into) the calls made since that data. The element keeps one for every renderer
// it starts, the renderer one for every document it loads again; both learn it from the same action
// messages, and the element hands its own to each new renderer as the first message, "begin".

#include <cstddef>
#include <cstdint>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace frame {

class TitleHistory {
public:
    // The calls kept after the last update; older ones are forgotten first.
    static constexpr std::size_t kMaxCalls = 64;

    // The data a graphic loads with when no update has come (one JSON text); empty: none. A text that
    // nests too deep to be read (see bounded_json.h) counts as none, as does such an update's below.
    void SetData(std::string json);
    // Learns from one action message (update, play, next, stop, call); other actions change nothing.
    void Record(const nlohmann::json& action);
    // A new page: everything but the data set by SetData is forgotten.
    void Forget();

    // The "begin" message that hands this history on.
    nlohmann::json Begin() const;
    // The history a "begin" message hands on; fields that are missing or of the wrong type count as unset.
    static TitleHistory FromBegin(const nlohmann::json& begin);

    // The last update's text, else the data set by SetData, else none.
    std::optional<std::string> Data() const;
    bool Playing() const { return m_playing; }
    // The step a playing graphic is on; none before its first play.
    std::optional<std::int64_t> Step() const { return m_step; }
    // The play, next, stop and call actions since the last update, oldest first.
    const std::deque<nlohmann::json>& Calls() const { return m_calls; }

private:
    std::string m_data;
    std::optional<std::string> m_updated;
    bool m_playing = false;
    std::optional<std::int64_t> m_step;
    std::deque<nlohmann::json> m_calls;
};

}  // namespace frame
