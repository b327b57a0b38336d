#pragma once

// Our own schemes on the headless shell. The shell knows no scheme of ours, so an address of one is
// given to it as an https address under a name that no resolver answers (`.invalid`), and the shell's
// requests for those addresses are answered by the scheme's handler through the protocol's request
// interception: a secure origin of its own per host, read by fetch(), XHR and import() alike, and never
// the network's.

#include <optional>
#include <string>
#include <vector>

namespace engine::chromium {

// "SCHEME://HOST/PATH" -> "https://HOST.SCHEME.invalid/PATH" for one of `schemes`; anything else as it is.
std::string ToShellAddress(const std::string& address, const std::vector<std::string>& schemes);
// The reverse: an address the shell names, as the page's own.
std::string FromShellAddress(const std::string& address, const std::vector<std::string>& schemes);

// The interception pattern of a scheme's addresses.
std::string ShellAddressPattern(const std::string& scheme);

struct SchemeRequest {
    std::string scheme;
    std::string path;  // percent escapes decoded, without query or fragment
};

// What a shell address asks of which of `schemes`; nothing for an address of none of them.
std::optional<SchemeRequest> ParseShellAddress(const std::string& address,
                                               const std::vector<std::string>& schemes);

}  // namespace engine::chromium
