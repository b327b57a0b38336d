#pragma once

// Background URL requests, run by the engine outside any browser.

#include <cstddef>
#include <cstdint>
#include <string>

#include "renderer/engine/types.h"

namespace engine {

// Request flag: stored credentials (cookies, cached authentication) may be sent.
inline constexpr int kUrlRequestFlagAllowStoredCredentials = 8;

class Request {
public:
    static RefPtr<Request> Create() { return std::make_shared<Request>(); }
    void SetURL(const std::string& url) { m_url = url; }
    void SetMethod(const std::string& method) { m_method = method; }
    void SetFlags(int flags) { m_flags = flags; }
    const std::string& GetURL() const { return m_url; }
    const std::string& GetMethod() const { return m_method; }
    int GetFlags() const { return m_flags; }

private:
    std::string m_url;
    std::string m_method = "GET";
    int m_flags = 0;
};

class Response {
public:
    virtual ~Response() = default;
    virtual int GetStatus() const = 0;
};

enum class UrlRequestStatus { Unknown, Success, IoPending, Canceled, Failed };

class URLRequest;

class URLRequestClient {
public:
    virtual ~URLRequestClient() = default;
    virtual void OnRequestComplete(const RefPtr<URLRequest>& request) = 0;
    virtual void OnUploadProgress(const RefPtr<URLRequest>& request, std::int64_t current,
                                  std::int64_t total) = 0;
    virtual void OnDownloadProgress(const RefPtr<URLRequest>& request, std::int64_t current,
                                    std::int64_t total) = 0;
    virtual void OnDownloadData(const RefPtr<URLRequest>& request, const void* data, std::size_t length) = 0;
    virtual bool GetAuthCredentials(bool isProxy, const std::string& host, int port, const std::string& realm,
                                    const std::string& scheme) = 0;
};

class URLRequest {
public:
    virtual ~URLRequest() = default;
    // Starts the request at once; it runs on its own and reports to `client` on the UI thread.
    static RefPtr<URLRequest> Create(const RefPtr<Request>& request, const RefPtr<URLRequestClient>& client);

    virtual UrlRequestStatus GetRequestStatus() const = 0;
    virtual int GetRequestError() const = 0;
    virtual RefPtr<Response> GetResponse() const = 0;
    // Stops the request: no more data comes, and OnRequestComplete follows with the status Canceled.
    virtual void Cancel() = 0;
};

}  // namespace engine
