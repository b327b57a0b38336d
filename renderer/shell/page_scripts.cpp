#include "renderer/shell/page_scripts.h"

#include "common/action_answer.h"
#include "renderer/engine/console_budget.h"
#include "renderer/engine/encoding.h"
#include "renderer/shell/answer_mark.h"

namespace renderer {

namespace {

// The build writes page_scripts.js as character literals (embed_text.cmake): one function expression.
constexpr char kSource[] = {
#include "page_scripts.js.inc"
};

std::string Base64(std::string_view text) {
    return engine::Base64Encode(text.data(), text.size());
}

// The one call of the source that a script is: "(SOURCE)({job: 'JOB', field: value, ...});". Fields are
// added by the kind of value, each of which is safe between quotes or as it stands.
class Job {
public:
    explicit Job(std::string_view job) {
        m_script.reserve(sizeof kSource + 256);
        m_script += '(';
        m_script.append(kSource, sizeof kSource);
        m_script += ")({job: '";
        m_script += job;
        m_script += '\'';
        Text("mark", kAnswerMark);
        Text("pass", engine::kConsolePassName);
        Number("maxText", static_cast<long long>(frame::kMaxAnswerText));
    }

    Job& Text(std::string_view field, std::string_view text) { return Quoted(field, Base64(text)); }
    Job& NoText(std::string_view field) { return Bare(field, "null"); }
    Job& Number(std::string_view field, long long number) { return Bare(field, std::to_string(number)); }
    // Secrets are hexadecimal digits: anything else is left out rather than put into the script. A job
    // that answers gets the key its answer passes the console's budget with, which the driver (a part of
    // the graphic's document, which the graphic can read) never does.
    Job& Secret(std::string_view secret) {
        Quoted("secret", HexDigits(secret));
        return Quoted("key", HexDigits(AnswerPassKey()));
    }

    std::string Script() && {
        m_script += "});\n";
        return std::move(m_script);
    }

private:
    static std::string HexDigits(std::string_view text) {
        std::string digits;
        for (const char c : text)
            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) digits += c;
        return digits;
    }
    Job& Quoted(std::string_view field, std::string_view value) {
        Field(field);
        m_script += '\'';
        m_script += value;
        m_script += '\'';
        return *this;
    }
    Job& Bare(std::string_view field, std::string_view value) {
        Field(field);
        m_script += value;
        return *this;
    }
    void Field(std::string_view field) {
        m_script += ", ";
        m_script += field;
        m_script += ": ";
    }

    std::string m_script;
};

}  // namespace

std::string PageCallScript(std::string_view secret, std::string_view path,
                           const std::optional<std::string>& text, int limitMs) {
    Job job("call");
    job.Secret(secret).Text("path", path).Number("limitMs", limitMs);
    if (text)
        job.Text("text", *text);
    else
        job.NoText("text");
    return std::move(job).Script();
}

std::string GraphicDriverScript(std::string_view main) {
    Job job("driver");
    job.Text("main", main);
    return std::move(job).Script();
}

std::string GraphicCallScript(std::string_view secret, std::string_view method, std::string_view paramsJson,
                              int limitMs) {
    Job job("graphic");
    job.Secret(secret).Text("method", method).Text("params", paramsJson).Number("limitMs", limitMs);
    return std::move(job).Script();
}

std::string GraphicDisposeScript(std::string_view secret, int limitMs) {
    Job job("dispose");
    job.Secret(secret).Number("limitMs", limitMs);
    return std::move(job).Script();
}

}  // namespace renderer
