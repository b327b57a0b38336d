#pragma once

// The registrar's script language, as far as the registration scripts use it:
//
//   HKCR
//   {
//       NoRemove CLSID
//       {
//           ForceRemove {CB5744D6-...} = s 'VqTMExtRTPlugIn Class'
//           {
//               val AppID = s '{43EA371B-...}'
//               LocalServer32 = s '%MODULE%'
//           }
//       }
//   }
//
// Tokens are separated by white space. A name or text may be quoted with single quotes, a doubled quote
// standing for one; without quotes it runs to the next white space (so a GUID in braces needs none).
// "%NAME%" stands for the variable NAME (compared without regard to case), "%%" for one "%".
//
// Variables are replaced inside the names and texts that have already been read, never in the script's
// text: whatever a value holds (quotes, braces, "val", white space) it cannot change the script's shape.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

enum class KeyMarker { kNone, kNoRemove, kForceRemove };

// A key, with its default value and its block, or a named value ("val") inside a block.
struct ScriptNode {
    enum class Kind { kKey, kValue };
    Kind kind = Kind::kKey;
    KeyMarker marker = KeyMarker::kNone;
    std::wstring name;
    // The value's text, or the key's default value.
    std::optional<std::wstring> text;
    // A key's named values and subkeys, in the order of the script.
    std::vector<ScriptNode> children;
};

struct ScriptRoot {
    // The registry store's name of the root ("HKCR").
    std::wstring root;
    std::vector<ScriptNode> keys;
};

using ScriptVariables = std::vector<std::pair<std::wstring, std::wstring>>;

// Nothing when the script is not well formed: an unknown root or keyword, a missing brace, equals sign
// or text, an open quote, a value type other than "s", a variable that is not set.
std::optional<std::vector<ScriptRoot>> ParseRegistryScript(std::wstring_view script,
                                                           const ScriptVariables& variables);

}  // namespace server
