#pragma once

// Serving a URL scheme of the renderer's own: its requests are answered by a function of ours, never by
// the network or the file system. A scheme must be named in Settings::schemes when the engine starts.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/kernel/unique_fd.h"

namespace engine {

struct SchemeResponse {
    int status = 404;  // 200, 403, 404 or 405
    std::string mimeType;
    // The body is `body`, or, when `file` is open, the first `fileSize` bytes of that regular file: the
    // binding reads them in pieces as the page takes them, never on the UI thread, and answers a
    // request for a range of them with that range.
    std::string body;
    platform::UniqueFd file;
    std::uint64_t fileSize = 0;
};

// `path` is the address's path, percent escapes decoded; `method` the request's ("GET").
using SchemeHandler = std::function<SchemeResponse(const std::string& path, const std::string& method)>;

// From now on, requests for `scheme` are answered by `handler`, on the UI thread.
void SetSchemeHandler(const std::string& scheme, SchemeHandler handler);

}  // namespace engine
