#include "platform/network.h"

#include <webkit/webkit.h>

#include <deque>

#include "platform/debug.h"
#include "platform/owned.h"
#include "platform/settings.h"

namespace Pellora::platform {
namespace {

// Cookies set by the application carry no expiry of their own, which would make them session
// cookies that the SQLite store never writes; they are given the longest lifetime browsers
// grant instead, so that they persist across runs like the rest of the store.
constexpr int kOwnCookieLifetimeSeconds = 400 * 24 * 60 * 60;

WebKitCookieManager* cookieStore() {
  return webkit_network_session_get_cookie_manager(networkSession());
}

struct WriteQueue {
  int pending = 0;
  std::deque<std::function<void()>> waiters;
};

WriteQueue& writes() {
  static WriteQueue queue;
  return queue;
}

void runWaiters() {
  auto& queue = writes();
  while (queue.pending == 0 && !queue.waiters.empty()) {
    auto next = std::move(queue.waiters.front());
    queue.waiters.pop_front();
    next();
  }
}

void cookieAdded(GObject* source, GAsyncResult* result, gpointer) {
  Owned<GError> error;
  if (!webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, out(error)))
    writeDebugLine(std::string("cookie store: ") + error->message);
  --writes().pending;
  runWaiters();
}

}  // namespace

WebKitNetworkSession* networkSession() {
  static WebKitNetworkSession* session = [] {
    const std::string folder = localFolderPath();
    auto* made =
        webkit_network_session_new((folder + "/web-data").c_str(), (folder + "/web-cache").c_str());
    auto* cookies = webkit_network_session_get_cookie_manager(made);
    webkit_cookie_manager_set_persistent_storage(cookies, (folder + "/cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    // WebKit's own default, kept on purpose. Every cookie the forum sets reaches the store: its
    // sign-in page loads in the top frame (first-party), and what the application and its HTTP
    // client store goes in through the cookie manager, which no accept policy filters. Refused
    // are only cookies that another site's frames and pictures set, trackers mostly.
    webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
    return made;
  }();
  return session;
}

namespace detail {

void storeCookie(SoupCookie* cookie) {
  ++writes().pending;
  webkit_cookie_manager_add_cookie(cookieStore(), cookie, nullptr, cookieAdded, nullptr);
}

void afterCookieWrites(std::function<void()> next) {
  if (writes().pending == 0) {
    next();
    return;
  }
  writes().waiters.push_back(std::move(next));
}

Task<void> cookieWritesDone() {
  if (writes().pending == 0) co_return;
  Completion<bool> done;
  afterCookieWrites([done] { done.set(true); });
  co_await done;
}

}  // namespace detail

void CookieManager::setCookie(const HttpCookie& cookie) {
  Owned<SoupCookie> made =
      own(soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), cookie.domain.c_str(),
                          cookie.path.c_str(), kOwnCookieLifetimeSeconds));
  detail::storeCookie(made.get());
}

Task<std::vector<HttpCookie>> CookieManager::getCookies(std::string uri) {
  co_await detail::cookieWritesDone();
  WebKitCookieManager* store = cookieStore();
  auto result = co_await GAsync([&](GAsyncReadyCallback cb, gpointer data) {
    webkit_cookie_manager_get_cookies(store, uri.c_str(), nullptr, cb, data);
  });
  Owned<GError> error;
  const OwnedList<SoupCookie> list(
      webkit_cookie_manager_get_cookies_finish(store, result.get(), out(error)));
  if (error) throw GErrorException(std::move(error));
  std::vector<HttpCookie> cookies;
  for (GList* item = list.get(); item; item = item->next) {
    auto* c = static_cast<SoupCookie*>(item->data);
    cookies.push_back({soup_cookie_get_name(c), soup_cookie_get_domain(c), soup_cookie_get_path(c),
                       soup_cookie_get_value(c)});
  }
  co_return cookies;
}

}  // namespace Pellora::platform
