#include "platform/http.h"

#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <cerrno>
#include <chrono>

#include "platform/network.h"
#include "platform/pure/uri_text.h"

namespace Pellora::platform {
namespace detail {
// Tests shorten the time-out to see the path it takes; not part of the layer's interface.
void setHttpTimeoutForTesting(std::chrono::milliseconds timeout);
}  // namespace detail

namespace {

using namespace std::chrono_literals;

std::chrono::milliseconds& requestTimeout() {
  static std::chrono::milliseconds timeout = 100s;
  return timeout;
}

constexpr int kMaxRedirects = 20;  // libsoup's own limit
constexpr const char* kTimedOutKey = "pellora-timed-out";
constexpr const char* kFormType = "application/x-www-form-urlencoded";

template <class T>
struct Ref {
  T* p;
  explicit Ref(T* adopted) : p(adopted) {}
  Ref(Ref&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (p) g_object_unref(p);
  }
  T* get() const { return p; }
};

// Cancels the request when the time is up; removed when the request ends first.
struct Deadline {
  guint source;
  explicit Deadline(GCancellable* cancellable) {
    source = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(requestTimeout().count()),
        [](gpointer data) -> gboolean {
          auto* c = G_CANCELLABLE(data);
          g_object_set_data(G_OBJECT(c), kTimedOutKey, GINT_TO_POINTER(1));
          g_cancellable_cancel(c);
          return G_SOURCE_REMOVE;
        },
        g_object_ref(cancellable), g_object_unref);
  }
  ~Deadline() {
    GSource* s = g_main_context_find_source_by_id(nullptr, source);
    if (s && !g_source_is_destroyed(s)) g_source_destroy(s);
  }
};

bool isHttp(GUri* uri) {
  const char* scheme = g_uri_get_scheme(uri);
  return scheme &&
         (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0);
}

// The address of the next hop, or empty when the response is not to be followed (as libsoup
// decides when it redirects by itself).
std::string redirectTarget(SoupMessage* msg, std::string& method) {
  const guint status = soup_message_get_status(msg);
  const bool safe = method == "GET" || method == "HEAD";
  const bool asGet = (status == SOUP_STATUS_SEE_OTHER && method != "HEAD") ||
                     ((status == SOUP_STATUS_FOUND || status == SOUP_STATUS_MOVED_PERMANENTLY) &&
                      method == "POST");
  const bool asSafe =
      safe &&
      (status == SOUP_STATUS_MOVED_PERMANENTLY || status == SOUP_STATUS_FOUND ||
       status == SOUP_STATUS_TEMPORARY_REDIRECT || status == SOUP_STATUS_PERMANENT_REDIRECT);
  if (!asGet && !asSafe) return {};
  const char* location =
      soup_message_headers_get_one(soup_message_get_response_headers(msg), "Location");
  if (!location || !*location) return {};
  GUri* next = g_uri_parse_relative(soup_message_get_uri(msg), absoluteUriText(location).c_str(),
                                    static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
  if (!next) return {};
  std::string target;
  if (isHttp(next)) {
    char* text = g_uri_to_string(next);
    target = text;
    g_free(text);
  }
  g_uri_unref(next);
  if (!target.empty() && asGet) method = "GET";
  return target;
}

Task<void> addStoreCookies(SoupMessage* msg, std::string uri) {
  co_await detail::cookieWritesDone();
  WebKitCookieManager* store = webkit_network_session_get_cookie_manager(networkSession());
  auto result = co_await GAsync([&](GAsyncReadyCallback cb, gpointer data) {
    webkit_cookie_manager_get_cookies(store, uri.c_str(), nullptr, cb, data);
  });
  GError* error = nullptr;
  GList* cookies = webkit_cookie_manager_get_cookies_finish(store, result.get(), &error);
  if (error) throw GErrorException(error);
  if (!cookies) co_return;
  GSList* list = nullptr;
  for (GList* item = cookies; item; item = item->next) list = g_slist_prepend(list, item->data);
  list = g_slist_reverse(list);
  char* header = soup_cookies_to_cookie_header(list);
  soup_message_headers_replace(soup_message_get_request_headers(msg), "Cookie", header);
  g_free(header);
  g_slist_free(list);
  g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
}

void storeResponseCookies(SoupMessage* msg) {
  GSList* cookies = soup_cookies_from_response(msg);
  for (GSList* item = cookies; item; item = item->next)
    detail::storeCookie(static_cast<SoupCookie*>(item->data));
  g_slist_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
}

HttpResponse responseOf(SoupMessage* msg, GBytes* body) {
  HttpResponse response;
  response.status = static_cast<int>(soup_message_get_status(msg));
  GHashTable* params = nullptr;
  const char* type =
      soup_message_headers_get_content_type(soup_message_get_response_headers(msg), &params);
  if (type) response.contentType = type;
  if (params) {
    if (auto* charset = static_cast<const char*>(g_hash_table_lookup(params, "charset")))
      response.charset = charset;
    g_hash_table_destroy(params);
  }
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
  response.body.assign(data ? data : "", size);
  return response;
}

Task<HttpResponse> send(Ref<SoupSession> session, std::string method, std::string uri,
                        std::optional<std::string> form) {
  Ref<GCancellable> cancellable(g_cancellable_new());
  Deadline deadline(cancellable.get());
  uri = absoluteUriText(uri);
  for (int redirects = 0;; ++redirects) {
    Ref<SoupMessage> msg(soup_message_new(method.c_str(), uri.c_str()));
    if (!msg.get()) {
      throw GErrorException(
          g_error_new(G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, "Invalid URI: %s", uri.c_str()));
    }
    soup_message_add_flags(msg.get(), SOUP_MESSAGE_NO_REDIRECT);
    if (form) {
      GBytes* bytes = g_bytes_new(form->data(), form->size());
      soup_message_set_request_body_from_bytes(msg.get(), kFormType, bytes);
      g_bytes_unref(bytes);
    }
    co_await addStoreCookies(msg.get(), uri);

    auto result = co_await GAsync([&](GAsyncReadyCallback cb, gpointer data) {
      soup_session_send_and_read_async(session.get(), msg.get(), G_PRIORITY_DEFAULT,
                                       cancellable.get(), cb, data);
    });
    GError* error = nullptr;
    GBytes* body = soup_session_send_and_read_finish(session.get(), result.get(), &error);
    if (!body) {
      if (g_object_get_data(G_OBJECT(cancellable.get()), kTimedOutKey)) {
        g_error_free(error);
        throw GErrorException(
            g_error_new_literal(G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "The request timed out"));
      }
      throw GErrorException(error);
    }
    storeResponseCookies(msg.get());

    const std::string next = redirectTarget(msg.get(), method);
    if (next.empty()) {
      HttpResponse response = responseOf(msg.get(), body);
      g_bytes_unref(body);
      co_return response;
    }
    g_bytes_unref(body);
    if (redirects + 1 >= kMaxRedirects) {
      throw GErrorException(g_error_new_literal(
          SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS, "Too many redirects"));
    }
    if (method == "GET") form.reset();
    uri = next;
  }
}

bool isUtf8Name(const std::string& charset) {
  return g_ascii_strcasecmp(charset.c_str(), "utf-8") == 0 ||
         g_ascii_strcasecmp(charset.c_str(), "utf8") == 0;
}

std::string decodeUtf8(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return replaceInvalidUtf8(bytes);
}

std::string decode(const std::string& bytes, std::string charset) {
  if (charset.empty() || isUtf8Name(charset)) return decodeUtf8(bytes);
  // As browsers and the platform read it: "gb2312" labels mean GBK.
  if (g_ascii_strcasecmp(charset.c_str(), "gb2312") == 0) charset = "GBK";
  GIConv converter = g_iconv_open("UTF-8", charset.c_str());
  if (converter == reinterpret_cast<GIConv>(-1))
    return decodeUtf8(bytes);  // unknown: read as UTF-8
  std::string out;
  char buffer[4096];
  char* in = const_cast<char*>(bytes.data());
  gsize inLeft = bytes.size();
  while (inLeft > 0) {
    char* outPtr = buffer;
    gsize outLeft = sizeof buffer;
    const gsize done = g_iconv(converter, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, outPtr - buffer);
    if (done != static_cast<gsize>(-1)) break;
    if (errno == E2BIG) continue;
    out += "\xEF\xBF\xBD";
    if (errno == EINVAL) break;  // cut at the end
    ++in;
    --inLeft;
  }
  char* outPtr = buffer;
  gsize outLeft = sizeof buffer;
  if (g_iconv(converter, nullptr, nullptr, &outPtr, &outLeft) != static_cast<gsize>(-1)) {
    out.append(buffer, outPtr - buffer);  // the end of a stateful encoding
  }
  g_iconv_close(converter);
  return out;
}

}  // namespace

void detail::setHttpTimeoutForTesting(std::chrono::milliseconds timeout) {
  requestTimeout() = timeout;
}

std::string HttpResponse::text(std::optional<std::string> charsetOverride) const {
  if (charsetOverride) return decode(body, *charsetOverride);
  return decode(body, charset.value_or("UTF-8"));
}

HttpClient::HttpClient() : session_(soup_session_new_with_options("timeout", 0, nullptr)) {
  if (!soup_session_has_feature(session_, SOUP_TYPE_CONTENT_DECODER)) {
    soup_session_add_feature_by_type(session_, SOUP_TYPE_CONTENT_DECODER);
  }
}

HttpClient::~HttpClient() {
  g_object_unref(session_);
}

Task<HttpResponse> HttpClient::get(std::string uri) {
  return send(Ref<SoupSession>(SOUP_SESSION(g_object_ref(session_))), "GET", std::move(uri),
              std::nullopt);
}

Task<HttpResponse> HttpClient::postForm(std::string uri,
                                        std::vector<std::pair<std::string, std::string>> fields) {
  return send(Ref<SoupSession>(SOUP_SESSION(g_object_ref(session_))), "POST", std::move(uri),
              formUrlEncoded(fields));
}

namespace {
Task<std::string> bytesOf(Task<HttpResponse> request) {
  HttpResponse response = co_await request;
  if (response.status < 200 || response.status > 299) {
    throw HttpStatusError(response.status,
                          "HTTP " + std::to_string(response.status) + " " +
                              soup_status_get_phrase(static_cast<guint>(response.status)));
  }
  co_return std::move(response.body);
}
}  // namespace

Task<std::string> HttpClient::getBytes(std::string uri) {
  return bytesOf(get(std::move(uri)));
}

}  // namespace Pellora::platform
