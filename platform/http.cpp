#include "platform/http.h"

#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/network.h"
#include "platform/owned.h"
#include "platform/pure/address.h"
#include "platform/pure/uri_text.h"
#include "platform/pure/utf8.h"

namespace Pellora::platform {
namespace {

using namespace std::chrono_literals;

std::chrono::milliseconds& requestTimeout() {
  static std::chrono::milliseconds timeout = 100s;
  return timeout;
}

constexpr int kMaxRedirects = 20;  // libsoup's own limit
constexpr const char* kTimedOutKey = "pellora-timed-out";
constexpr const char* kFormType = "application/x-www-form-urlencoded";
// The codings the layer removes itself, so that a cut or damaged one is seen.
constexpr const char* kAcceptEncoding = "gzip, deflate";
constexpr gsize kReadSize = 64 * 1024;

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
  return scheme && isWebScheme(scheme);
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
  Owned<GUri> next =
      own(g_uri_parse_relative(soup_message_get_uri(msg), absoluteUriText(location).c_str(),
                               static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr));
  if (!next) return {};
  std::string target;
  if (isHttp(next.get())) target = own(g_uri_to_string(next.get())).get();
  if (!target.empty() && asGet) method = "GET";
  return target;
}

Task<void> addStoreCookies(SoupMessage* msg, std::string uri) {
  co_await detail::cookieWritesDone();
  WebKitCookieManager* store = webkit_network_session_get_cookie_manager(networkSession());
  auto result = co_await GAsync([&](GAsyncReadyCallback cb, gpointer data) {
    webkit_cookie_manager_get_cookies(store, uri.c_str(), nullptr, cb, data);
  });
  Owned<GError> error;
  const OwnedList<SoupCookie> cookies(
      webkit_cookie_manager_get_cookies_finish(store, result.get(), out(error)));
  if (error) throw GErrorException(std::move(error));
  if (!cookies) co_return;
  GSList* list = nullptr;
  for (GList* item = cookies.get(); item; item = item->next)
    list = g_slist_prepend(list, item->data);
  Owned<GSList> ordered = own(g_slist_reverse(list));
  soup_message_headers_replace(soup_message_get_request_headers(msg), "Cookie",
                               own(soup_cookies_to_cookie_header(ordered.get())).get());
}

void storeResponseCookies(SoupMessage* msg) {
  const OwnedSList<SoupCookie> cookies(soup_cookies_from_response(msg));
  for (GSList* item = cookies.get(); item; item = item->next)
    detail::storeCookie(static_cast<SoupCookie*>(item->data));
}

HttpResponse responseOf(SoupMessage* msg) {
  HttpResponse response;
  response.status = static_cast<int>(soup_message_get_status(msg));
  Owned<GHashTable> params;
  const char* type =
      soup_message_headers_get_content_type(soup_message_get_response_headers(msg), out(params));
  if (type) response.contentType = type;
  if (params) {
    if (auto* charset = static_cast<const char*>(g_hash_table_lookup(params.get(), "charset")))
      response.charset = charset;
  }
  return response;
}

// The error of a request step; a step cut off by the deadline says so instead.
GErrorException stepError(GCancellable* cancellable, Owned<GError> error) {
  if (!g_object_get_data(G_OBJECT(cancellable), kTimedOutKey))
    return GErrorException(std::move(error));
  return GErrorException(
      g_error_new_literal(G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "The request timed out"));
}

[[noreturn]] void failTooLarge(std::size_t limit) {
  const bool mib = limit >= (1 << 20) && limit % (1 << 20) == 0;
  failWithIoError(G_IO_ERROR_MESSAGE_TOO_LARGE,
                  "The response is larger than " + (mib ? std::to_string(limit >> 20) + " MiB"
                                                        : std::to_string(limit) + " bytes"));
}

// The decoder of the response's content coding; none for identity or a coding not asked for,
// whose bytes are kept as they came.
GConverter* decoderOf(SoupMessage* msg) {
  const char* coding =
      soup_message_headers_get_one(soup_message_get_response_headers(msg), "Content-Encoding");
  if (!coding) return nullptr;
  if (g_ascii_strcasecmp(coding, "gzip") == 0 || g_ascii_strcasecmp(coding, "x-gzip") == 0)
    return G_CONVERTER(g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP));
  if (g_ascii_strcasecmp(coding, "deflate") == 0)
    return G_CONVERTER(g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB));
  return nullptr;
}

// libsoup reads a chunk size that is not a number as the last chunk and ends the body there
// without an error; what it read past it shows on the wire. A well-formed body takes at most
// 8 hex digits and two line ends for each chunk of at least one byte, and 5 bytes for the end.
bool fitsChunkedFraming(guint64 wireBytes, std::size_t bodyBytes) {
  return wireBytes <= static_cast<guint64>(bodyBytes) * 13 + 5;
}

// Reads the body to its end, removing its content coding as it comes and stopping once it grows
// past the limit.
Task<std::string> readBody(GInputStream* in, SoupMessage* msg, GCancellable* cancellable,
                           std::size_t limit) {
  SoupMessageHeaders* headers = soup_message_get_response_headers(msg);
  Owned<GConverter> decoder = own(decoderOf(msg));
  const goffset length = soup_message_headers_get_content_length(headers);
  if (!decoder.get() &&
      soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
    if (static_cast<guint64>(length) > limit) failTooLarge(limit);
  }
  std::string body;  // the one copy: bytes are read or decoded straight into it
  if (!decoder.get() && length > 0) body.reserve(static_cast<std::size_t>(length) + kReadSize);
  std::string raw(decoder.get() ? kReadSize : 0, '\0');
  std::size_t size = 0;  // of the body so far
  std::size_t read = 0;  // bytes of the transfer so far, before decoding
  bool decoded = false;  // the decoder has seen the end of its stream
  bool ended = false;    // the transfer has
  // Room for one more read; growth stops at the limit, so that a body near it is not moved into
  // a buffer of twice its size.
  auto makeRoom = [&] {
    const std::size_t need = size + kReadSize;
    if (need > body.capacity())
      body.reserve(std::min(std::max(body.capacity() * 2, need), limit + kReadSize));
    body.resize(need);
  };
  auto checkSize = [&] {
    if (size > limit) failTooLarge(limit);
  };
  while (!decoded) {
    char* buffer = raw.data();
    if (!decoder.get()) {
      makeRoom();
      buffer = body.data() + size;
    }
    auto result = co_await GAsync([&](GAsyncReadyCallback cb, gpointer data) {
      g_input_stream_read_async(in, buffer, kReadSize, G_PRIORITY_DEFAULT, cancellable, cb, data);
    });
    Owned<GError> error;
    const gssize n = g_input_stream_read_finish(in, result.get(), out(error));
    if (n < 0) throw stepError(cancellable, std::move(error));
    read += static_cast<std::size_t>(n);
    ended = n == 0;
    if (!decoder.get()) {
      size += static_cast<std::size_t>(n);
      body.resize(size);
      checkSize();
      if (n == 0) break;
      continue;
    }
    const auto flags = n == 0 ? G_CONVERTER_INPUT_AT_END : G_CONVERTER_NO_FLAGS;
    gsize offset = 0;
    for (;;) {
      makeRoom();
      gsize used = 0, written = 0;
      const GConverterResult step =
          g_converter_convert(decoder.get(), raw.data() + offset, static_cast<gsize>(n) - offset,
                              body.data() + size, kReadSize, flags, &used, &written, out(error));
      offset += used;
      size += written;
      body.resize(size);
      if (step == G_CONVERTER_ERROR) {
        const bool partial = g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT);
        if (partial && n > 0) break;  // the rest of the stream is still to come
        if (partial && read == 0) {   // no body at all: nothing to decode
          decoded = true;
          break;
        }
        const std::string why = error->message;
        if (partial) failWithIoError(G_IO_ERROR_PARTIAL_INPUT, "The compressed body is cut short");
        failWithIoError(G_IO_ERROR_INVALID_DATA, "The compressed body is damaged: " + why);
      }
      checkSize();
      if (step == G_CONVERTER_FINISHED) {
        decoded = true;  // anything behind the compressed stream is left unread
        break;
      }
      if (n > 0 && offset == static_cast<gsize>(n) && written < kReadSize) break;
    }
  }
  // libsoup takes the end of the connection for the end of a body announced as longer when the
  // server said it would close the connection.
  if (ended && soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
      read != static_cast<guint64>(length)) {
    failWithIoError(G_IO_ERROR_PARTIAL_INPUT, "The body is cut short: " + std::to_string(read) +
                                                  " of " + std::to_string(length) + " bytes");
  }
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CHUNKED &&
      !fitsChunkedFraming(
          soup_message_metrics_get_response_body_bytes_received(soup_message_get_metrics(msg)),
          read)) {
    failWithIoError(G_IO_ERROR_INVALID_DATA, "The chunked body is malformed");
  }
  co_return body;
}

Task<HttpResponse> send(Owned<SoupSession> session, std::string method, std::string uri,
                        std::optional<std::string> form, std::size_t maxBodySize) {
  Owned<GCancellable> cancellable = own(g_cancellable_new());
  Deadline deadline(cancellable.get());
  uri = absoluteUriText(uri);
  for (int redirects = 0;; ++redirects) {
    Owned<SoupMessage> msg = own(soup_message_new(method.c_str(), uri.c_str()));
    if (!msg.get()) {
      throw GErrorException(
          g_error_new(G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, "Invalid URI: %s", uri.c_str()));
    }
    soup_message_add_flags(msg.get(), static_cast<SoupMessageFlags>(SOUP_MESSAGE_NO_REDIRECT |
                                                                    SOUP_MESSAGE_COLLECT_METRICS));
    soup_message_headers_replace(soup_message_get_request_headers(msg.get()), "Accept-Encoding",
                                 kAcceptEncoding);
    if (form) {
      soup_message_set_request_body_from_bytes(msg.get(), kFormType,
                                               own(g_bytes_new(form->data(), form->size())).get());
    }
    co_await addStoreCookies(msg.get(), uri);

    auto result = co_await GAsync([&](GAsyncReadyCallback cb, gpointer data) {
      soup_session_send_async(session.get(), msg.get(), G_PRIORITY_DEFAULT, cancellable.get(), cb,
                              data);
    });
    Owned<GError> error;
    Owned<GInputStream> in = own(soup_session_send_finish(session.get(), result.get(), out(error)));
    if (!in) throw stepError(cancellable.get(), std::move(error));

    const std::string next = redirectTarget(msg.get(), method);
    if (next.empty()) {
      HttpResponse response = responseOf(msg.get());
      try {
        response.body = co_await readBody(in.get(), msg.get(), cancellable.get(), maxBodySize);
      } catch (...) {
        g_cancellable_cancel(cancellable.get());  // the transfer stops here
        throw;
      }
      storeResponseCookies(msg.get());
      co_return response;
    }
    storeResponseCookies(msg.get());  // a redirect's body is not read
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

std::string decode(const std::string& bytes, std::string charset) {
  if (charset.empty() || isUtf8Name(charset)) return utf8Text(bytes);
  // As browsers and the platform read it: "gb2312" labels mean GBK.
  if (g_ascii_strcasecmp(charset.c_str(), "gb2312") == 0) charset = "GBK";
  GIConv converter = g_iconv_open("UTF-8", charset.c_str());
  if (converter == reinterpret_cast<GIConv>(-1)) return utf8Text(bytes);  // unknown: read as UTF-8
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
    out += kReplacementCharacter;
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

HttpClient::HttpClient(std::size_t maxBodySize)
    : maxBodySize(maxBodySize),
      session_(own(soup_session_new_with_options("timeout", 0, nullptr))) {
  // Bodies are decoded while they are read (readBody), so that the end of the coding is checked
  // and the size bound counts decoded bytes.
  soup_session_remove_feature_by_type(session_.get(), SOUP_TYPE_CONTENT_DECODER);
}

HttpClient::~HttpClient() = default;

Task<HttpResponse> HttpClient::get(std::string uri) {
  return send(retain(session_.get()), "GET", std::move(uri), std::nullopt, maxBodySize);
}

Task<HttpResponse> HttpClient::postForm(std::string uri,
                                        std::vector<std::pair<std::string, std::string>> fields) {
  return send(retain(session_.get()), "POST", std::move(uri), formUrlEncoded(fields), maxBodySize);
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
