#pragma once

// Serving a URL scheme of the renderer's own: its requests are answered by a function of ours, never by
// the network or the file system. A scheme must be named in Settings::schemes when the engine starts.

#include <functional>
#include <string>

namespace engine {

struct SchemeResponse {
    int status = 404;  // 200, 403, 404 or 405
    std::string mimeType;
    std::string body;
};

// `path` is the address's path, percent escapes decoded; `method` the request's ("GET").
using SchemeHandler = std::function<SchemeResponse(const std::string& path, const std::string& method)>;

// From now on, requests for `scheme` are answered by `handler`, on the UI thread.
void SetSchemeHandler(const std::string& scheme, SchemeHandler handler);

}  // namespace engine
