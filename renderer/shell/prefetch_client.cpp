/*
 * Collects the start of a response up to a fixed limit, then cancels the request and ignores what
 * still arrives.
 */
#include "renderer/shell/prefetch_client.h"

#include <algorithm>

namespace renderer {

void PrefetchClient::OnRequestComplete(const engine::RefPtr<engine::URLRequest>& request) {
    if (!request) return;
    // Asked and dropped: the request's outcome has no consumer.
    [[maybe_unused]] const auto status = request->GetRequestStatus();
    [[maybe_unused]] const int error = request->GetRequestError();
    [[maybe_unused]] const auto response = request->GetResponse();
}

void PrefetchClient::OnDownloadData(const engine::RefPtr<engine::URLRequest>& request, const void* data,
                                    std::size_t length) {
    if (m_stopped) return;
    // The subtraction cannot wrap, as the body never grows past the limit. With 60 KiB held, a 10
    // KiB piece adds 4 KiB and the request is cancelled.
    m_body.append(static_cast<const char*>(data), std::min(length, kPrefetchBodyLimit - m_body.size()));
    if (m_body.size() < kPrefetchBodyLimit) return;
    // Set before the cancel, so data delivered during or after it is dropped.
    m_stopped = true;
    if (request) request->Cancel();
}

}  // namespace renderer
