#include "renderer/engine/chromium/scheme_address.h"

#include <string_view>

#include "common/percent_escapes.h"

namespace engine::chromium {

namespace {

constexpr std::string_view kSecure = "https://";
// The top-level name "invalid" is reserved and never resolves in DNS.
constexpr std::string_view kUnresolvable = ".invalid";

std::string Suffix(const std::string& scheme) {
    std::string suffix = ".";
    return suffix.append(scheme).append(kUnresolvable);
}

}  // namespace

std::string ToShellAddress(const std::string& address, const std::vector<std::string>& schemes) {
    for (const std::string& scheme : schemes) {
        const std::string prefix = scheme + "://";
        if (!address.starts_with(prefix)) continue;
        const std::string rest = address.substr(prefix.size());
        const std::size_t hostEnd = rest.find_first_of("/?#");
        const std::string host = rest.substr(0, hostEnd);
        const std::string tail = hostEnd == std::string::npos ? "/" : rest.substr(hostEnd);
        return std::string(kSecure) + host + Suffix(scheme) + tail;
    }
    return address;
}

std::string FromShellAddress(const std::string& address, const std::vector<std::string>& schemes) {
    if (!address.starts_with(kSecure)) return address;
    const std::string rest = address.substr(kSecure.size());
    const std::size_t hostEnd = rest.find_first_of("/?#");
    const std::string host = rest.substr(0, hostEnd);
    for (const std::string& scheme : schemes) {
        const std::string suffix = Suffix(scheme);
        // At least one character has to stand before the suffix; a host that is the suffix alone
        // is left as it is.
        if (host.size() <= suffix.size() || !host.ends_with(suffix)) continue;
        return scheme + "://" + host.substr(0, host.size() - suffix.size()) +
               (hostEnd == std::string::npos ? std::string() : rest.substr(hostEnd));
    }
    return address;
}

std::string ShellAddressPattern(const std::string& scheme) {
    return std::string(kSecure) + "*" + Suffix(scheme) + "/*";
}

std::optional<SchemeRequest> ParseShellAddress(const std::string& address,
                                               const std::vector<std::string>& schemes) {
    const std::string own = FromShellAddress(address, schemes);
    // An unchanged address belongs to none of the schemes.
    if (own == address) return std::nullopt;
    for (const std::string& scheme : schemes) {
        const std::string prefix = scheme + "://";
        if (!own.starts_with(prefix)) continue;
        const std::string rest = own.substr(prefix.size());
        const std::size_t pathStart = rest.find('/');
        std::string path = pathStart == std::string::npos ? "/" : rest.substr(pathStart);
        // The query and fragment are cut off before decoding, so an escaped "%3F" stays in the
        // path as a question mark.
        path = path.substr(0, path.find_first_of("?#"));
        std::optional<std::string> decoded = frame::DecodePercentEscapes(path);
        if (!decoded) return std::nullopt;
        return SchemeRequest{scheme, *decoded};
    }
    return std::nullopt;
}

}  // namespace engine::chromium
