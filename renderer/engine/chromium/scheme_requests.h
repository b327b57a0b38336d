#pragma once

// The shell's paused requests for addresses of our schemes, answered on the UI thread by the scheme's
// handler. An answer held in memory (a document, a refusal) goes back in the protocol's one message; a
// file is offered to the file server and the request continued to it, so that the shell reads the file
// in pieces from there, off our UI thread. Without a file server (it could not start), files go in one
// message as well, up to what one message may hold.

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "renderer/engine/scheme.h"

namespace engine::chromium {

class DevToolsConnection;
class FileServer;

class SchemeRequests {
public:
    // `handlers` by scheme, `files` (may be null) and the connection are the engine's and outlive this.
    SchemeRequests(DevToolsConnection& connection, const std::map<std::string, SchemeHandler>& handlers,
                   FileServer* files)
        : m_connection(connection), m_handlers(handlers), m_files(files) {}

    // Answers a Fetch.requestPaused event of the session `sessionId`, whose browser serves `schemes`.
    void Serve(const nlohmann::json& params, const std::string& sessionId,
               const std::vector<std::string>& schemes);

private:
    void Fulfill(const std::string& requestId, const std::string& sessionId, const SchemeResponse& response);
    void FulfillWhole(const std::string& requestId, const std::string& sessionId, SchemeResponse& response);

    DevToolsConnection& m_connection;
    const std::map<std::string, SchemeHandler>& m_handlers;
    FileServer* m_files;
};

}  // namespace engine::chromium
