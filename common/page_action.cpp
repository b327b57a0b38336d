/*
 * Turns page actions between three shapes: the operator's line, the JSON message and the
 * PageAction struct. Both readers, ParseActionLine and ActionFromMessage, settle the verb first,
 * then fill the struct and end in ActionProblem, so an action is held to the same rules whichever
 * way it came. ReadFields picks typed fields out of a JSON object, for messages and for the
 * parameters of play and stop lines. ActionLine and ActionMessage write an action without checking
 * it. A refusal is returned as text in the variant's other alternative rather than thrown.
 */
#include "common/page_action.h"

#include <limits>

#include "common/bounded_json.h"
#include "common/call_names.h"

namespace frame {

namespace {

// Whether JSON can carry `text` as a string: it is UTF-8 without lone surrogates.
bool Carriable(std::string_view text) {
    // Building the value does not look at the bytes; dump() does, and throws on invalid UTF-8
    // under its default strict handler, so the attempt itself is the test.
    try {
        (void)nlohmann::json(std::string(text)).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

std::string Refusal(Verb verb, std::string_view why) {
    std::string line(VerbName(verb));
    line += ": ";
    line += why;
    return line;
}

// "NAME REST": the name, and the rest after one space.
std::pair<std::string, std::string> SplitName(std::string_view argument) {
    // Only the first space divides: "show Hello World" gives "show" and "Hello World". A leading
    // space gives an empty name, a trailing one an empty rest.
    const std::size_t space = argument.find(' ');
    if (space == std::string_view::npos) return {std::string(argument), {}};
    return {std::string(argument.substr(0, space)), std::string(argument.substr(space + 1))};
}

// Reads the fields of one message or one line's parameters; a field of the wrong type is an error that
// names it.
class Fields {
public:
    explicit Fields(const nlohmann::json& object) : m_object(object) {}

    const std::string& Error() const { return m_error; }

    // A missing optional field reads as empty, but null is not the same as missing: it is refused
    // as the wrong type.
    std::string Text(const char* field, bool required) {
        const auto found = m_object.find(field);
        if (found == m_object.end() && !required) return {};
        // The comma records the error and then yields an empty text, so reading goes on and the
        // caller asks Error() once at the end.
        if (found == m_object.end() || !found->is_string()) return Fail(field, "a text"), std::string();
        return found->get<std::string>();
    }
    bool Flag(const char* field) {
        const auto found = m_object.find(field);
        if (found == m_object.end()) return false;
        if (!found->is_boolean()) return Fail(field, "true or false"), false;
        return found->get<bool>();
    }
    // Null counts as absent here, unlike in Text and Flag, because ActionMessage writes "goto" as
    // null when there is no step.
    std::optional<std::int64_t> Number(const char* field) {
        const auto found = m_object.find(field);
        if (found == m_object.end() || found->is_null()) return std::nullopt;
        // An unsigned value above the signed maximum would turn negative in the conversion:
        // 9223372036854775807 is taken, 9223372036854775808 is refused. So is 2.0, which the
        // parser holds as a floating-point number.
        if (!found->is_number_integer() ||
            (found->is_number_unsigned() &&
             found->get<std::uint64_t>() > std::uint64_t{std::numeric_limits<std::int64_t>::max()}))
            return Fail(field, "a whole number"), std::nullopt;
        return found->get<std::int64_t>();
    }

private:
    // The first error wins, so the order in which ReadFields asks decides which field is named, as
    // in: its "delta" is not a whole number.
    void Fail(const char* field, const char* what) {
        if (!m_error.empty()) return;
        m_error = "its \"";
        m_error += field;
        m_error += "\" is not ";
        m_error += what;
    }

    // Held by reference: the object must outlive this reader.
    const nlohmann::json& m_object;
    std::string m_error;
};

// The fields a verb takes, from `object`, into `action`; the error that names a field, or empty.
std::string ReadFields(const nlohmann::json& object, PageAction& action, bool fromLine) {
    // The verb must be set beforehand, since it chooses the fields. On an error the action may be
    // half filled, and the caller must drop it; fields the verb does not use are passed over
    // without an error.
    Fields fields(object);
    switch (action.verb) {
        case Verb::Update:
            action.text = fields.Text("text", true);
            action.skipAnimation = fields.Flag("skipAnimation");
            break;
        case Verb::Play:
            action.delta = fields.Number("delta").value_or(1);
            action.step = fields.Number("goto");
            action.skipAnimation = fields.Flag("skipAnimation");
            break;
        case Verb::Stop:
            action.skipAnimation = fields.Flag("skipAnimation");
            break;
        case Verb::Custom:
            action.name = fields.Text("name", true);
            action.text = fields.Text("payload", !fromLine);
            break;
        case Verb::Call:
            action.name = fields.Text("name", true);
            action.text = fields.Text("text", false);
            break;
        case Verb::Next:
        case Verb::Reload:
            break;
    }
    return fields.Error();
}

}  // namespace

std::string_view VerbName(Verb verb) {
    for (const auto& [each, name] : kVerbs)
        if (each == verb) return name;
    return "?";
}

std::optional<Verb> VerbNamed(std::string_view name) {
    // The match is exact, so "Play" or an empty name finds nothing.
    for (const auto& [verb, each] : kVerbs)
        if (each == name) return verb;
    return std::nullopt;
}

std::string VerbList() {
    std::string list;
    for (const auto& [verb, name] : kVerbs) {
        if (!list.empty()) list += ", ";
        list += name;
    }
    return list;
}

std::string ActionProblem(const PageAction& action) {
    // Counted in bytes, not characters; exactly 1048576 still passes.
    const auto tooLong = [](const std::string& text) { return text.size() > kMaxActionText; };
    switch (action.verb) {
        case Verb::Update:
            // Deep data is refused although a plain page takes any text: a graphic could not read it.
            if (tooLong(action.text) || !Carriable(action.text))
                return Refusal(action.verb, "the data is longer than 1 MiB, or not text");
            if (NestsTooDeep(action.text)) {
                std::string problem = "the data ";
                problem += BoundedJsonProblem(action.text);
                return Refusal(action.verb, problem);
            }
            return {};
        case Verb::Custom:
            if (action.name.empty() || tooLong(action.name) || !Carriable(action.name))
                return Refusal(action.verb, "the action needs a name of at most 1 MiB");
            if (tooLong(action.text)) return Refusal(action.verb, "the payload is longer than 1 MiB");
            if (!IsBoundedJson(action.text)) {
                std::string problem = "the payload ";
                problem += BoundedJsonProblem(action.text);
                return Refusal(action.verb, problem);
            }
            return {};
        case Verb::Call:
            // The form comes first, so MakesScript is only asked about names that are identifier
            // paths.
            if (!IsIdentifierPath(action.name))
                return Refusal(action.verb,
                               "the name is not a path of plain identifiers (such as titles.lower.show)");
            if (MakesScript(action.name))
                return Refusal(action.verb, "the name is of a function that would run the text as script");
            if (tooLong(action.text) || !Carriable(action.text))
                return Refusal(action.verb, "the text is longer than 1 MiB, or not text");
            return {};
        case Verb::Play:
        case Verb::Next:
        case Verb::Stop:
        case Verb::Reload:
            return {};
    }
    return {};
}

std::variant<PageAction, std::string> ParseActionLine(std::string_view line) {
    // No verb starts with a brace: such a line is the message form.
    if (line.starts_with('{')) {
        const nlohmann::json message = ParseBoundedJson(line);
        if (message.is_discarded()) {
            std::string problem = "the line ";
            problem += BoundedJsonProblem(line);
            return problem;
        }
        // ActionFromMessage runs ActionProblem itself, so its answer goes back as it is.
        return ActionFromMessage(message);
    }
    // Without a space, substr runs to the end and the whole line is the verb; a leading space
    // makes the verb empty, and the line is refused.
    const std::size_t space = line.find(' ');
    const std::string_view verbName = line.substr(0, space);
    const std::string_view argument =
        space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    const std::optional<Verb> verb = VerbNamed(verbName);
    if (!verb) {
        std::string reason = "unknown action: ";
        reason.append(verbName).append(" (").append(VerbList()).append(")");
        return reason;
    }
    PageAction action;
    action.verb = *verb;
    switch (action.verb) {
        case Verb::Update:
            action.text = std::string(argument);
            break;
        case Verb::Play:
        case Verb::Stop: {
            // A bare "play" or "stop" keeps the struct's defaults: delta 1, no step, the animation
            // not skipped.
            if (argument.empty()) break;
            const nlohmann::json params = ParseBoundedJson(argument);
            // Broken JSON comes back discarded, which is no object either, so it gets the same
            // answer as an array or a number.
            if (!params.is_object())
                return Refusal(action.verb, action.verb == Verb::Play
                                                ? "takes a JSON object: {\"delta\":1,\"goto\":2,...}"
                                                : "takes a JSON object: {\"skipAnimation\":true}");
            if (std::string error = ReadFields(params, action, true); !error.empty())
                return Refusal(action.verb, error);
            break;
        }
        case Verb::Custom:
        case Verb::Call:
            if (argument.empty()) return Refusal(action.verb, "needs a name");
            std::tie(action.name, action.text) = SplitName(argument);
            // An empty text is not JSON and a payload has to be, so "none" is spelled null; a
            // call's text may stay empty.
            if (action.verb == Verb::Custom && action.text.empty()) action.text = "null";
            break;
        case Verb::Next:
        case Verb::Reload:
            // "next " with just the space passes, its argument being empty.
            if (!argument.empty()) return Refusal(action.verb, "takes nothing after its name");
            break;
    }
    if (std::string problem = ActionProblem(action); !problem.empty()) return problem;
    return action;
}

// The message form is dumped with invalid UTF-8 replaced, so that writing it does not throw; such
// bytes therefore do not read back the same.
std::string ActionLine(const PageAction& action) {
    // What the line form cannot say goes in the message form: update's skipAnimation, a custom id with a
    // space in it.
    if ((action.verb == Verb::Update && action.skipAnimation) ||
        (action.verb == Verb::Custom && action.name.find(' ') != std::string::npos))
        return ActionMessage(action).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string line(VerbName(action.verb));
    switch (action.verb) {
        case Verb::Update:
            line += ' ';
            line += action.text;
            break;
        case Verb::Play: {
            nlohmann::json params{{"delta", action.delta}, {"skipAnimation", action.skipAnimation}};
            // Left out rather than written as null: Number reads both as no step. With delta 1 and
            // step 3 the line is play {"delta":1,"goto":3,"skipAnimation":false}.
            if (action.step) params["goto"] = *action.step;
            line += ' ';
            line += params.dump();
            break;
        }
        case Verb::Stop:
            if (action.skipAnimation) line += R"( {"skipAnimation":true})";
            break;
        case Verb::Custom:
        case Verb::Call:
            line += ' ';
            line += action.name;
            // Without a text the line ends at the name, and a custom action then reads back with
            // the payload null.
            if (!action.text.empty()) {
                line += ' ';
                line += action.text;
            }
            break;
        case Verb::Next:
        case Verb::Reload:
            break;
    }
    return line;
}

nlohmann::json ActionMessage(const PageAction& action) {
    nlohmann::json message{{"action", VerbName(action.verb)}};
    switch (action.verb) {
        case Verb::Update:
            message["text"] = action.text;
            message["skipAnimation"] = action.skipAnimation;
            break;
        case Verb::Play:
            message["delta"] = action.delta;
            message["goto"] = nullptr;
            if (action.step) message["goto"] = *action.step;
            message["skipAnimation"] = action.skipAnimation;
            break;
        case Verb::Stop:
            message["skipAnimation"] = action.skipAnimation;
            break;
        case Verb::Custom:
            message["name"] = action.name;
            message["payload"] = action.text;
            break;
        case Verb::Call:
            message["name"] = action.name;
            message["text"] = action.text;
            break;
        case Verb::Next:
        case Verb::Reload:
            break;
    }
    return message;
}

// Other fields, such as kActionIdField and kActionTimeField, are neither read nor refused here, so
// a message may carry them.
std::variant<PageAction, std::string> ActionFromMessage(const nlohmann::json& message) {
    if (!message.is_object()) return std::string("the message is not a JSON object");
    const auto verbField = message.find("action");
    if (verbField == message.end() || !verbField->is_string())
        return std::string("the message names no action");
    const std::string& verbName = verbField->get_ref<const std::string&>();
    const std::optional<Verb> verb = VerbNamed(verbName);
    if (!verb) return "unknown action \"" + verbName + "\"";
    PageAction action;
    action.verb = *verb;
    if (std::string error = ReadFields(message, action, false); !error.empty())
        return Refusal(action.verb, error);
    if (std::string problem = ActionProblem(action); !problem.empty()) return problem;
    return action;
}

}  // namespace frame
