/*
 * Makes random hex secrets, splits a marked message into its secret and body, and turns such a
 * body into an ActionAnswer. NewSecret and ReadMark must agree on the form: kSecretDigits
 * lower-case hex digits, which a ':' follows in a message. A body that cannot be read still yields
 * an answer, with status Failed, so the caller has something to send for the id.
 */
#include "renderer/shell/answer_mark.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <random>

#include "common/bounded_json.h"

namespace renderer {

namespace {

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// The field `name` of `object`, or null when it has none.
const nlohmann::json* Field(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

}  // namespace

// Each random byte gives two digits, high half first: 0x3f becomes "3f". getrandom may return
// fewer bytes than asked for, so the loop goes on from where it stopped.
std::string NewSecret() {
    std::array<unsigned char, kSecretDigits / 2> bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t read = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) break;
        got += static_cast<std::size_t>(read);
    }
    // A kernel without getrandom: the library's own source, which reads the system's.
    if (got < bytes.size()) {
        std::random_device device;
        // Fills the whole array again, including bytes getrandom had already given.
        for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(device());
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string secret;
    secret.reserve(kSecretDigits);
    for (const unsigned char byte : bytes) {
        secret += kDigits[byte >> 4];
        secret += kDigits[byte & 0xF];
    }
    return secret;
}

const std::string& AnswerPassKey() {
    // Made on the first call, which the language keeps to one thread, and the same for the rest of
    // the process.
    static const std::string key = NewSecret();
    return key;
}

std::optional<Mark> ReadMark(std::string_view message, std::string_view mark) {
    if (!message.starts_with(mark)) return std::nullopt;
    const std::string_view rest = message.substr(mark.size());
    // The size test comes first, so that the index is in range. A message that ends at the ':'
    // passes and has an empty body.
    if (rest.size() <= kSecretDigits || rest[kSecretDigits] != ':') return std::nullopt;
    const std::string_view secret = rest.substr(0, kSecretDigits);
    for (const char c : secret)
        if (!IsHexDigit(c)) return std::nullopt;
    return Mark{secret, rest.substr(kSecretDigits + 1)};
}

frame::ActionAnswer AnswerOfMark(std::uint64_t id, std::string_view verb, std::string_view body) {
    using frame::AnswerStatus;
    // Tested before parsing, so an overlong body costs no parse.
    if (body.size() > kMaxMarkBody)
        return frame::MakeAnswer(id, verb, AnswerStatus::Failed, "its answer was longer than 80 KiB");
    const nlohmann::json told = frame::ParseBoundedJson(body);
    // Text that failed to parse is no object either, so this covers both cases.
    if (!told.is_object())
        return frame::MakeAnswer(id, verb, AnswerStatus::Failed, "its answer was not readable");

    const nlohmann::json* status = Field(told, "status");
    const nlohmann::json* code = Field(told, "statusCode");
    const bool coded = code != nullptr && code->is_number_integer() && code->get<std::int64_t>() >= 0 &&
                       code->get<std::int64_t>() <= 999;
    const bool twoHundreds = coded && code->get<std::int64_t>() >= 200 && code->get<std::int64_t>() < 300;
    // A usable code outside 200 to 299 overrules the status: "done" with 404 is failed. A code
    // that is no integer from 0 to 999 is ignored, so "done" with 1200 stays done.
    const bool done = status != nullptr && *status == "done" && (!coded || twoHundreds);

    // Read through the shared form, which bounds every text; its id must be above 0, so the real one (0 for
    // a replay nobody asked for) is put back after.
    nlohmann::json object{{"id", std::uint64_t{1}}, {"action", verb}, {"status", done ? "done" : "failed"}};
    // A code is kept only when it agrees with the outcome: 404 stays with a failure, but "failed"
    // with 200 loses its code.
    if (coded && twoHundreds == done) object["statusCode"] = *code;
    if (const nlohmann::json* message = Field(told, "statusMessage");
        message != nullptr && message->is_string())
        object["statusMessage"] = *message;
    if (const nlohmann::json* result = Field(told, "result")) object["result"] = *result;
    std::optional<frame::ActionAnswer> answer = frame::AnswerFromJson(object);
    if (!answer) return frame::MakeAnswer(id, verb, AnswerStatus::Failed, "its answer was not readable");
    answer->id = id;
    // The page's own message wins; this text only fills an empty one.
    if (const nlohmann::json* leftOut = Field(told, "resultLeftOut");
        leftOut != nullptr && *leftOut == true && answer->statusMessage.empty())
        answer->statusMessage = "its result was longer than 64 KiB and is left out";
    return *answer;
}

}  // namespace renderer
