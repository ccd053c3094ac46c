// HTTP requests on the UI main loop, with the shared web cookie store.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/task.h"

typedef struct _SoupSession SoupSession;

namespace Pellora::platform {

struct HttpResponse {
  int status = 0;
  std::string contentType;             // the media type alone, "text/html"
  std::optional<std::string> charset;  // the charset parameter of Content-Type, when there is one
  std::string body;                    // the bytes, content coding removed
  // The body as UTF-8 text, decoded with the override, else the named charset, else UTF-8;
  // bytes that do not decode become U+FFFD.
  std::string text(std::optional<std::string> charsetOverride = {}) const;
};

// A response status outside 200-299 where success was required.
class HttpStatusError : public std::runtime_error {
 public:
  HttpStatusError(int status, const std::string& message)
      : std::runtime_error(message), status(status) {}
  int status;
};

// A client of its own session. Each request carries the shared store's cookies for its address
// (at every redirect anew) and puts the cookies the server sets back into the store. Redirects
// are followed; a request is given up after 100 s. The body is read to its end: one cut short of
// its length, a chunked body that does not end well, a cut or damaged compressed body, and a body
// longer than maxBodySize once decoded (the transfer stops there) are failures. Failures throw
// GErrorException with the HTTP stack's message or one that names the fault.
class HttpClient {
 public:
  explicit HttpClient(std::size_t maxBodySize);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // A cookie container of the client's own. Its cookies would be the ones that the shared store
  // receives anyway, so turning it off changes no request.
  bool useCookies = true;
  // The most bytes a body may have once its content coding is removed.
  const std::size_t maxBodySize;

  Task<HttpResponse> get(std::string uri);
  // The fields form-encoded in their order, sent as "application/x-www-form-urlencoded".
  Task<HttpResponse> postForm(std::string uri,
                              std::vector<std::pair<std::string, std::string>> fields);
  // The body of a GET; throws HttpStatusError outside 200-299.
  Task<std::string> getBytes(std::string uri);

 private:
  Owned<SoupSession> session_;
};

namespace detail {
// Tests shorten the time-out to see the path it takes; not part of the layer's interface.
void setHttpTimeoutForTesting(std::chrono::milliseconds timeout);
}  // namespace detail

}  // namespace Pellora::platform
