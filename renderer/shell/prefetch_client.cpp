#include "renderer/shell/prefetch_client.h"

namespace renderer {

void PrefetchClient::OnRequestComplete(const engine::RefPtr<engine::URLRequest>& request) {
    if (!request) return;
    // Asked and dropped: the request's outcome has no consumer.
    [[maybe_unused]] const auto status = request->GetRequestStatus();
    [[maybe_unused]] const int error = request->GetRequestError();
    [[maybe_unused]] const auto response = request->GetResponse();
}

}  // namespace renderer
