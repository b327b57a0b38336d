/*
 * Turns script text into a tree of roots, keys and values in two passes. Tokenize cuts the text
 * into tokens, then Parser descends through them recursively, with m_next as the one cursor that
 * its methods share. A token is first judged as structure, keyword or name, and variables are
 * expanded only in names and texts. Any failure travels up as false or an empty optional, so the
 * caller never gets a partial tree.
 */
#include "plugin/server/registry_script.h"

#include <algorithm>
#include <cwctype>

#include "platform/com/prog_id.h"

namespace server {

namespace {

// Folds case one character at a time, so words of different length never match.
bool SameWord(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towupper(static_cast<wint_t>(x)) == std::towupper(static_cast<wint_t>(y));
           });
}

struct Token {
    std::wstring text;
    bool quoted = false;

    // Structure and keywords count only unquoted: 'val' in quotes is a key named val.
    bool Is(std::wstring_view word) const { return !quoted && SameWord(text, word); }
    // The whole token must be the sign: a bare GUID such as {CB57} is one longer token and
    // therefore a name.
    bool IsStructural() const { return Is(L"{") || Is(L"}") || Is(L"="); }
};

// Splits the whole script first, so that a script with an open quote is refused before anything runs.
std::optional<std::vector<Token>> Tokenize(std::wstring_view script) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < script.size()) {
        if (std::iswspace(static_cast<wint_t>(script[i]))) {
            ++i;
            continue;
        }
        Token token;
        if (script[i] == L'\'') {
            token.quoted = true;
            // Starts behind the opening quote. For 'a''b' the quote at index 2 is followed by
            // another, so one quote is added and both are passed; the quote at index 5 ends the
            // token as a'b.
            for (++i;; ++i) {
                if (i == script.size()) return std::nullopt;
                if (script[i] != L'\'') {
                    token.text += script[i];
                } else if (i + 1 < script.size() && script[i + 1] == L'\'') {
                    token.text += L'\'';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
        } else {
            // Only white space ends a bare token, so A=s is a single token and the equals sign
            // needs space around it.
            while (i < script.size() && !std::iswspace(static_cast<wint_t>(script[i])))
                token.text += script[i++];
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// Serves one parse. It keeps a reference to the variables, which must outlive it, and leaves the
// token list unchanged so that token pointers stay valid.
class Parser {
public:
    Parser(std::vector<Token> tokens, const ScriptVariables& variables)
        : m_tokens(std::move(tokens)), m_variables(variables) {}

    // A script without tokens gives an empty list, which is a success.
    std::optional<std::vector<ScriptRoot>> Script() {
        std::vector<ScriptRoot> roots;
        while (m_next < m_tokens.size()) {
            const Token& name = m_tokens[m_next++];
            ScriptRoot root;
            // Registration is for the whole machine's classes only: any other root is refused.
            if (name.Is(L"HKCR") || name.Is(L"HKEY_CLASSES_ROOT")) {
                root.root = kClassesRoot;
            } else {
                return std::nullopt;
            }
            // Named values are refused directly under a root; they need a key around them.
            if (!Take(L"{") || !Block(root.keys, false)) return std::nullopt;
            roots.push_back(std::move(root));
        }
        return roots;
    }

private:
    // Reads entries up to and including the closing brace.
    bool Block(std::vector<ScriptNode>& entries, bool valuesAllowed) {
        for (;;) {
            const Token* token = Next();
            if (token == nullptr) return false;
            if (token->Is(L"}")) return true;
            ScriptNode node;
            if (token->Is(L"val")) {
                if (!valuesAllowed) return false;
                node.kind = ScriptNode::Kind::kValue;
                if (!Name(node.name) || !Take(L"=") || !StringText(node.text)) return false;
                entries.push_back(std::move(node));
                continue;
            }
            if (token->Is(L"NoRemove")) {
                node.marker = KeyMarker::kNoRemove;
            } else if (token->Is(L"ForceRemove")) {
                node.marker = KeyMarker::kForceRemove;
            } else {
                // The token was no marker but the key's name itself, so it is put back for Name to
                // check and expand.
                --m_next;
            }
            if (!Name(node.name)) return false;
            // Default value and block are both optional, hence the look ahead before each. A key
            // name alone is a complete entry.
            if (Peek(L"=") && (!Take(L"=") || !StringText(node.text))) return false;
            if (Peek(L"{") && (!Take(L"{") || !Block(node.children, true))) return false;
            entries.push_back(std::move(node));
        }
    }

    // "s" followed by the text.
    bool StringText(std::optional<std::wstring>& text) {
        const Token* type = Next();
        if (type == nullptr || !type->Is(L"s")) return false;
        std::wstring value;
        // Name is reused for the text, so variables work here too and a bare brace or equals sign
        // is refused. A quoted empty text is accepted and differs from no text.
        if (!Name(value)) return false;
        text = std::move(value);
        return true;
    }

    bool Name(std::wstring& name) {
        const Token* token = Next();
        if (token == nullptr || token->IsStructural()) return false;
        return Expand(token->text, name);
    }

    // Makes one pass and never rescans what it inserted, so a percent sign inside a variable's
    // value stays literal. On failure the output may hold a partial result.
    bool Expand(std::wstring_view raw, std::wstring& expanded) const {
        expanded.clear();
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != L'%') {
                expanded += raw[i];
                continue;
            }
            const std::size_t end = raw.find(L'%', i + 1);
            if (end == std::wstring_view::npos) return false;
            const std::wstring_view variable = raw.substr(i + 1, end - i - 1);
            // In 50%% the signs are at 2 and 3, the name between them is empty, and the result is
            // 50%.
            if (variable.empty()) {
                expanded += L'%';
            } else {
                const auto found =
                    std::find_if(m_variables.begin(), m_variables.end(),
                                 [&](const auto& entry) { return SameWord(entry.first, variable); });
                if (found == m_variables.end()) return false;
                expanded += found->second;
            }
            // Continues from the closing sign, which the loop's own step then passes.
            i = end;
        }
        return true;
    }

    const Token* Next() { return m_next < m_tokens.size() ? &m_tokens[m_next++] : nullptr; }
    bool Peek(std::wstring_view word) const { return m_next < m_tokens.size() && m_tokens[m_next].Is(word); }
    // Consumes the token even when it does not match, so an optional sign has to be tested with
    // Peek first.
    bool Take(std::wstring_view word) {
        const Token* token = Next();
        return token != nullptr && token->Is(word);
    }

    std::vector<Token> m_tokens;
    const ScriptVariables& m_variables;
    std::size_t m_next = 0;
};

}  // namespace

std::optional<std::vector<ScriptRoot>> ParseRegistryScript(std::wstring_view script,
                                                           const ScriptVariables& variables) {
    auto tokens = Tokenize(script);
    if (!tokens) return std::nullopt;
    return Parser(std::move(*tokens), variables).Script();
}

}  // namespace server
