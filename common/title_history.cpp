#include "common/title_history.h"

#include <limits>

#include "common/bounded_json.h"
#include "common/page_action.h"

namespace frame {

namespace {

std::optional<std::int64_t> Whole(const nlohmann::json& object, const char* field) {
    const auto found = object.find(field);
    if (found == object.end() || !found->is_number_integer()) return std::nullopt;
    // A count above the signed range is no step of a graphic.
    if (found->is_number_unsigned() && found->get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max())
        return std::nullopt;
    return found->get<std::int64_t>();
}

// Steps that go past the range stay at its end.
std::int64_t StepOn(std::int64_t step, std::int64_t delta) {
    std::int64_t next = 0;
    if (__builtin_add_overflow(step, delta, &next))
        return delta > 0 ? std::numeric_limits<std::int64_t>::max()
                         : std::numeric_limits<std::int64_t>::min();
    return next;
}

// Such a text is refused by every graphic it is given to, so a new document shows what the last one did
// if it is never handed on.
bool Readable(const std::string& text) {
    return !NestsTooDeep(text);
}

}  // namespace

void TitleHistory::SetData(std::string json) {
    m_data = Readable(json) ? std::move(json) : std::string();
}

void TitleHistory::Record(const nlohmann::json& action) {
    if (!action.is_object()) return;
    const auto kind = action.find("action");
    if (kind == action.end() || !kind->is_string()) return;
    const std::string& name = kind->get_ref<const std::string&>();
    if (name == "update") {
        const auto text = action.find("text");
        if (text == action.end() || !text->is_string() || !Readable(text->get_ref<const std::string&>()))
            return;
        m_updated = text->get<std::string>();
        m_calls.clear();
        return;
    }
    if (name == "play" || name == "next") {
        // A graphic's steps: goto when given, else delta on from the step it is on (-1 before the first).
        const std::optional<std::int64_t> target = name == "play" ? Whole(action, "goto") : std::nullopt;
        const std::int64_t delta = name == "play" ? Whole(action, "delta").value_or(1) : 1;
        m_step = target ? *target : StepOn(m_step.value_or(-1), delta);
        m_playing = true;
    } else if (name == "stop") {
        m_playing = false;
        m_step.reset();
    } else if (name != "call") {
        return;
    }
    // A replay is no new action: it carries no id of the element's, and is never answered.
    nlohmann::json kept = action;
    kept.erase(kActionIdField);
    m_calls.push_back(std::move(kept));
    if (m_calls.size() > kMaxCalls) m_calls.pop_front();
}

void TitleHistory::Forget() {
    m_updated.reset();
    m_playing = false;
    m_step.reset();
    m_calls.clear();
}

nlohmann::json TitleHistory::Begin() const {
    nlohmann::json begin{{"action", "begin"},
                         {"data", nullptr},
                         {"playing", m_playing},
                         {"step", nullptr},
                         {"calls", nlohmann::json::array()}};
    // Data set by SetData travels here too; FromBegin stores it as an update, so it takes
    // precedence over a later SetData on the receiving side.
    if (const std::optional<std::string> data = Data()) begin["data"] = *data;
    if (m_step) begin["step"] = *m_step;
    for (const nlohmann::json& call : m_calls) begin["calls"].push_back(call);
    return begin;
}

TitleHistory TitleHistory::FromBegin(const nlohmann::json& begin) {
    TitleHistory history;
    if (!begin.is_object()) return history;
    if (const auto data = begin.find("data");
        data != begin.end() && data->is_string() && Readable(data->get_ref<const std::string&>()))
        history.m_updated = data->get<std::string>();
    if (const auto playing = begin.find("playing"); playing != begin.end() && playing->is_boolean())
        history.m_playing = playing->get<bool>();
    history.m_step = Whole(begin, "step");
    if (const auto calls = begin.find("calls"); calls != begin.end() && calls->is_array())
        for (const nlohmann::json& call : *calls)
            if (call.is_object() && history.m_calls.size() < kMaxCalls) history.m_calls.push_back(call);
    return history;
}

std::optional<std::string> TitleHistory::Data() const {
    // An update with an empty text still counts as data, whereas an empty m_data means none.
    if (m_updated) return m_updated;
    if (!m_data.empty()) return m_data;
    return std::nullopt;
}

}  // namespace frame
