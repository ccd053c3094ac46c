// The application's one web network session and its shared cookie store.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/task.h"

typedef struct _WebKitNetworkSession WebKitNetworkSession;
typedef struct _SoupCookie SoupCookie;

namespace Pellora::platform {

// The session of every web view and the store of every HTTP client: data and cache under the
// local folder, cookies persisted as SQLite in the local folder. Made on first use.
WebKitNetworkSession* networkSession();

struct HttpCookie {
  std::string name;
  std::string domain;
  std::string path;
  std::string value;
};

// The shared web cookie store. Every instance works on the same store; writes reach it in the
// order they were made, and every read, HTTP request and web view load started after a write
// sees it.
class CookieManager {
 public:
  // Stores the cookie as the site's own: not secure, not HTTP-only, a host cookie unless the
  // domain begins with ".".
  void setCookie(const HttpCookie& cookie);
  // The cookies that the store would send to the address.
  Task<std::vector<HttpCookie>> getCookies(std::string uri);
};

namespace detail {
// Stores a copy of a parsed cookie (a server's Set-Cookie) in the shared store.
void storeCookie(SoupCookie* cookie);
// Runs `next` once every cookie write started so far has reached the store; at once when none
// is under way.
void afterCookieWrites(std::function<void()> next);
// Awaits the same.
Task<void> cookieWritesDone();
}  // namespace detail

}  // namespace Pellora::platform
