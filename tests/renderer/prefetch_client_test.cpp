/*
 * Feeds response data to a prefetch client in pieces and checks the body it keeps and whether it
 * cancels the request.
 */
#include "renderer/shell/prefetch_client.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Only the cancels matter here; the other answers are fixed.
class RecordedRequest : public engine::URLRequest {
public:
    engine::UrlRequestStatus GetRequestStatus() const override { return engine::UrlRequestStatus::IoPending; }
    int GetRequestError() const override { return 0; }
    engine::RefPtr<engine::Response> GetResponse() const override { return nullptr; }
    void Cancel() override { ++cancels; }
    int cancels = 0;
};

TEST(PrefetchClient, KeepsTheHeadOfALongResponseAndStopsIt) {
    renderer::PrefetchClient client;
    auto request = std::make_shared<RecordedRequest>();
    const std::string chunk(10000, 'x');
    std::size_t offered = 0;
    // Goes on far past the limit, as if data were still arriving after the cancel. The later
    // pieces must neither lengthen the body nor cancel a second time, and the piece that crosses
    // the limit is cut to fit.
    while (offered < 10 * renderer::kPrefetchBodyLimit) {
        client.OnDownloadData(request, chunk.data(), chunk.size());
        offered += chunk.size();
    }
    EXPECT_EQ(client.Body().size(), renderer::kPrefetchBodyLimit);
    EXPECT_EQ(client.Body(), std::string(renderer::kPrefetchBodyLimit, 'x'));
    EXPECT_EQ(request->cancels, 1);
}

TEST(PrefetchClient, AShortResponseIsKeptWholeAndRunsToItsEnd) {
    renderer::PrefetchClient client;
    auto request = std::make_shared<RecordedRequest>();
    client.OnDownloadData(request, "<html>", 6);
    client.OnDownloadData(request, "</html>", 7);
    EXPECT_EQ(client.Body(), "<html></html>");
    EXPECT_EQ(request->cancels, 0);
}

}  // namespace
