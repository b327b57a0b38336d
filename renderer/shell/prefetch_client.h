#pragma once

// Receives the background GET of the page address that runs beside the browser's own load. What it
// collects is kept and never read, so it keeps no more than the head of the response and then stops the
// request: a long or endless response costs a bounded amount.

#include <cstdint>
#include <string>

#include "renderer/engine/url_request.h"

namespace renderer {

inline constexpr std::size_t kPrefetchBodyLimit = 64 * 1024;

class PrefetchClient : public engine::URLRequestClient {
public:
    void OnRequestComplete(const engine::RefPtr<engine::URLRequest>& request) override;
    void OnUploadProgress(const engine::RefPtr<engine::URLRequest>&, std::int64_t,
                          std::int64_t total) override {
        m_uploadTotal = total;
    }
    void OnDownloadProgress(const engine::RefPtr<engine::URLRequest>&, std::int64_t,
                            std::int64_t total) override {
        m_downloadTotal = total;
    }
    void OnDownloadData(const engine::RefPtr<engine::URLRequest>& request, const void* data,
                        std::size_t length) override;
    bool GetAuthCredentials(bool, const std::string&, int, const std::string&, const std::string&) override {
        return false;
    }

    std::int64_t UploadTotal() const { return m_uploadTotal; }
    std::int64_t DownloadTotal() const { return m_downloadTotal; }
    const std::string& Body() const { return m_body; }

private:
    std::int64_t m_uploadTotal = 0;
    std::int64_t m_downloadTotal = 0;
    std::string m_body;
    bool m_stopped = false;
};

}  // namespace renderer
