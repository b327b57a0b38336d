#include "renderer/shell/action.h"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "common/bounded_json.h"
#include "common/call_names.h"

namespace renderer {

namespace {

constexpr std::array<std::pair<ActionKind, std::string_view>, 9> kNames{{
    {ActionKind::Update, "update"},
    {ActionKind::Play, "play"},
    {ActionKind::Next, "next"},
    {ActionKind::Stop, "stop"},
    {ActionKind::Custom, "custom"},
    {ActionKind::Reload, "reload"},
    {ActionKind::Call, "call"},
    {ActionKind::Begin, "begin"},
    {ActionKind::Dispose, "dispose"},
}};

// Reads the fields of one action; a field of the wrong type is an error that names it.
class Fields {
public:
    explicit Fields(const nlohmann::json& object) : m_object(object) {}

    const std::string& Error() const { return m_error; }

    std::string Text(const char* field) {
        const auto found = m_object.find(field);
        if (found == m_object.end() || !found->is_string()) return Fail(field, "a text"), std::string();
        return found->get<std::string>();
    }
    bool Flag(const char* field) {
        const auto found = m_object.find(field);
        if (found == m_object.end()) return false;
        if (!found->is_boolean()) return Fail(field, "true or false"), false;
        return found->get<bool>();
    }
    std::optional<std::int64_t> Number(const char* field) {
        const auto found = m_object.find(field);
        if (found == m_object.end() || found->is_null()) return std::nullopt;
        if (!found->is_number_integer()) return Fail(field, "a whole number"), std::nullopt;
        return found->get<std::int64_t>();
    }

    // A text a graphic would parse: one too deep for that is refused here, whatever the page, as the
    // element refuses it.
    void Readable(const char* field, std::string_view text) {
        if (m_error.empty() && frame::NestsTooDeep(text)) {
            m_error = std::string("its \"") + field + "\" ";
            m_error += frame::BoundedJsonProblem(text);
        }
    }

private:
    void Fail(const char* field, const char* what) {
        if (m_error.empty()) m_error = std::string("its \"") + field + "\" is not " + what;
    }

    const nlohmann::json& m_object;
    std::string m_error;
};

}  // namespace

std::string_view ActionName(ActionKind kind) {
    for (const auto& [k, name] : kNames)
        if (k == kind) return name;
    return "?";
}

std::variant<Action, std::string> ParseAction(std::string_view json) {
    // Invalid UTF-8 and lone surrogates are refused by the parser, so every text is valid UTF-8.
    const nlohmann::json object = frame::ParseBoundedJson(json);
    if (object.is_discarded()) {
        std::string problem = "the message ";
        problem += frame::BoundedJsonProblem(json);
        return problem;
    }
    if (!object.is_object()) return std::string("the message is not a JSON object");
    const auto actionField = object.find("action");
    if (actionField == object.end() || !actionField->is_string())
        return std::string("the message names no action");
    const std::string name = actionField->get<std::string>();

    Action action;
    bool known = false;
    for (const auto& [kind, knownName] : kNames)
        if (knownName == name) action.kind = kind, known = true;
    if (!known) return "unknown action \"" + name + "\"";

    Fields fields(object);
    switch (action.kind) {
        case ActionKind::Update:
            action.text = fields.Text("text");
            fields.Readable("text", action.text);
            action.skipAnimation = fields.Flag("skipAnimation");
            break;
        case ActionKind::Play:
            action.delta = fields.Number("delta").value_or(1);
            action.gotoStep = fields.Number("goto");
            action.skipAnimation = fields.Flag("skipAnimation");
            break;
        case ActionKind::Stop:
            action.skipAnimation = fields.Flag("skipAnimation");
            break;
        case ActionKind::Custom:
            action.id = fields.Text("id");
            action.payload = fields.Text("payload");
            fields.Readable("payload", action.payload);
            break;
        case ActionKind::Call:
            action.name = fields.Text("name");
            action.text = fields.Text("text");
            if (fields.Error().empty() && !frame::IsIdentifierPath(action.name))
                return "action call: \"" + action.name + "\" is not an identifier path";
            if (fields.Error().empty() && frame::MakesScript(action.name))
                return "action call: \"" + action.name + "\" would run its text as script";
            break;
        case ActionKind::Next:
        case ActionKind::Reload:
        case ActionKind::Begin:
        case ActionKind::Dispose:
            break;
    }
    if (!fields.Error().empty()) return "action " + name + ": " + fields.Error();
    action.message = json;
    return action;
}

}  // namespace renderer
