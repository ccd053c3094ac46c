/*
 * Runs a local HTTP server that turns each request into a canned page, a generated picture or a
 * deliberately bad transfer. A request is copied into a plain Request, logged and signalled, and a
 * side-effect-free routing step then builds a Reply for it. Plain replies are written at once,
 * while delayed, broken or raw ones are parked in pending_ with the message paused until a timer
 * on the server's main context finishes them. Pictures are encoded once at construction, and
 * start() must come before anything that needs the port. Server, timers and signals are expected
 * to run on one thread.
 */
#include "tests/forum/forum.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <stdexcept>

#include "tests/forum/faults.h"
#include "tests/forum/pages.h"
#include "tests/forum/query.h"
#include "tests/forum/started.h"

namespace Pellora::testing {
namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";

// Turns percent escapes into bytes once, so that paths can be compared with literals such as the
// Chinese picture name. GLib returns null for a malformed escape, and also for %00.
std::string decodePath(std::string_view path) {
  gchar* decoded = g_uri_unescape_string(std::string(path).c_str(), nullptr);
  if (!decoded) return std::string(path);  // invalid escapes: keep what was sent
  std::string result(decoded);
  g_free(decoded);
  return result;
}

// Copies the decoded pairs out of the GLib table, which owns its strings and frees them with the
// unref below.
std::map<std::string, std::string> decodeForm(const std::string& encoded) {
  std::map<std::string, std::string> fields;
  if (encoded.empty()) return fields;
  GHashTable* table = soup_form_decode(encoded.c_str());
  GHashTableIter iter;
  gpointer key, value;
  g_hash_table_iter_init(&iter, table);
  while (g_hash_table_iter_next(&iter, &key, &value))
    fields[static_cast<const char*>(key)] = static_cast<const char*>(value);
  g_hash_table_unref(table);
  return fields;
}

// Accepts text only when the whole of it is a number that fits an int: "12" gives 12, while "12x",
// "" and "99999999999" give the fallback.
int number(const std::string& text, int fallback) {
  if (text.empty()) return fallback;
  gchar* end = nullptr;
  gint64 value = g_ascii_strtoll(text.c_str(), &end, 10);
  // The range check has to come before the cast, which would otherwise cut a 64-bit value down to
  // some unrelated int.
  if (*end || value < G_MININT || value > G_MAXINT) return fallback;
  return static_cast<int>(value);
}

// Splits at semicolons, then at the first equals sign only, so "a=1; b=2=3" gives a -> "1" and b
// -> "2=3". A name without an equals sign gets an empty value, and a repeated name keeps its last
// value.
std::map<std::string, std::string> parseCookies(std::string_view header) {
  std::map<std::string, std::string> cookies;
  while (!header.empty()) {
    size_t end = header.find(';');
    std::string_view pair = header.substr(0, end);
    // Advances before the pair is looked at, so the continue below cannot loop forever. Without a
    // further semicolon the rest becomes empty and this round is the last.
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    while (!pair.empty() && pair.back() == ' ') pair.remove_suffix(1);
    if (pair.empty()) continue;
    size_t equals = pair.find('=');
    if (equals == std::string_view::npos)
      cookies[std::string(pair)] = "";
    else
      cookies[std::string(pair.substr(0, equals))] = std::string(pair.substr(equals + 1));
  }
  return cookies;
}

// A flat picture with a darker band, so that it is not one colour and sizes are easy to see.
std::string makePicture(int width, int height, guint32 rgb, bool jpeg) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  // The fill colour is RGBA, so 0x3a7bd5 becomes 0x3a7bd5ff, fully opaque.
  gdk_pixbuf_fill(pixbuf, (rgb << 8) | 0xff);
  // The sub-pixbuf shares its pixels with the parent, so filling it paints the picture itself. For
  // 200x150 the band starts at (50, 50) and is 100x50.
  GdkPixbuf* band = gdk_pixbuf_new_subpixbuf(pixbuf, width / 4, height / 3, width / 2, height / 3);
  // Halves each colour channel in one shift. The mask removes the bit that slides in from the
  // channel above: 0x3a7bd5 becomes 0x1d3d6a.
  gdk_pixbuf_fill(band, (((rgb >> 1) & 0x7f7f7f) << 8) | 0xff);
  g_object_unref(band);
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  gboolean saved = jpeg ? gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", &error,
                                                    "quality", "90", nullptr)
                        : gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    throw std::runtime_error("test forum: cannot encode a picture: " + message);
  }
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

// "/pics/NAME" for a picture address (also one below another folder), else empty.
std::string picturePathOf(std::string_view decodedPath) {
  // Searching from the end drops any folders in front: "/htm_data/2/1612/pics/small.png" gives
  // "/pics/small.png", the form used as key in pictureBytes_.
  size_t at = decodedPath.rfind("/pics/");
  if (at == std::string_view::npos) return {};
  return std::string(decodedPath.substr(at));
}

}  // namespace

// What route() decides and apply() or finish() carries out. A positive delay, breakConnection or
// raw makes send() hold the message back; in finish(), raw wins over breakConnection, and either
// one leaves status, headers and body unused.
struct TestForum::Reply {
  int status = 200;
  // HTML unless a route changes it; an empty optional means that no Content-Type is set.
  std::optional<std::string> contentType = std::string(kHtml);
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  int delayMs = 0;
  bool breakConnection = false;
  std::optional<RawAnswer> raw;  // written on the stolen connection, which is then closed
};

// A message held back (paused) until its timer fires.
struct TestForum::Pending {
  TestForum* forum;
  // Holds its own reference, dropped by release() or by the forum's destructor.
  SoupServerMessage* msg;
  Reply reply;
  GSource* timer = nullptr;
  // Handler id of the "disconnected" signal, needed to detach it before this object is freed.
  gulong disconnected = 0;
};

// The one list behind both the generated bytes and their Content-Type. It is built at the first
// call and lives until the program ends, so the returned reference stays valid.
const std::vector<TestForum::Picture>& TestForum::pictures() {
  static const std::vector<Picture> list = {
      {std::string(kSmallPicture), "image/png", 200, 150},
      {std::string(kLargePicture), "image/png", 640, 480},
      {std::string(kPhotoPicture), "image/jpeg", 640, 480},
      {std::string(kNamedPicture), "image/png", 320, 240},
      {std::string(kAvatarPicture), "image/png", 48, 48},
      {std::string(kSlowPicture), "image/png", 200, 150},
  };
  return list;
}

// Encodes the pictures up front, so serving one is only a lookup. Colours follow the list order,
// which keeps the two 200x150 pictures apart: the first gets 0x3a7bd5, the sixth 0xe53935.
TestForum::TestForum() {
  const guint32 colours[] = {0x3a7bd5, 0x4caf50, 0xff9800, 0x9c27b0, 0x9e9e9e, 0xe53935};
  size_t i = 0;
  for (const auto& picture : pictures())
    pictureBytes_[picture.path] = makePicture(picture.width, picture.height, colours[i++ % 6],
                                              picture.contentType == "image/jpeg");
}

// Detaches signals and timers before the server goes down, because a "disconnected" raised during
// the shutdown would call release() and change pending_ under the destructor. The message
// references are dropped last.
TestForum::~TestForum() {
  for (auto& pending : pending_) {
    g_signal_handler_disconnect(pending->msg, pending->disconnected);
    g_source_destroy(pending->timer);
    g_source_unref(pending->timer);
  }
  if (server_) {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
  for (auto& pending : pending_) g_object_unref(pending->msg);
  if (context_) g_main_context_unref(context_);
}

void TestForum::start(int port) {
  if (server_) throw std::runtime_error("test forum: already started");
  server_ = soup_server_new(nullptr, nullptr);
  // The null path registers this as the default handler, so every path arrives in serve() and
  // route() alone tells them apart. The raw this pointer is the reason the class cannot be copied.
  soup_server_add_handler(
      server_, nullptr,
      [](SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer self) {
        static_cast<TestForum*>(self)->serve(msg);
      },
      this, nullptr);
  GError* error = nullptr;
  if (!soup_server_listen_local(server_, static_cast<guint>(port), SOUP_SERVER_LISTEN_IPV4_ONLY,
                                &error)) {
    std::string message = error->message;
    g_error_free(error);
    g_object_unref(server_);
    // Back to null, so that a later start(), perhaps with another port, is not refused as a second
    // one.
    server_ = nullptr;
    throw std::runtime_error("test forum: cannot listen on 127.0.0.1:" + std::to_string(port) +
                             ": " + message);
  }
  // Keeps the context the server listens on, so that send() can attach its timers to the same
  // loop. The call returns a reference, which the destructor gives back.
  context_ = g_main_context_ref_thread_default();
  GSList* uris = soup_server_get_uris(server_);
  // Read back from the server because port 0 lets the system choose one.
  port_ = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

// Reuses port_, so start() must have succeeded first; otherwise this returns false. A failed
// listen leaves the IPv4 listener running.
bool TestForum::listenOnIPv6Loopback() {
  if (!server_) return false;
  GError* error = nullptr;
  if (soup_server_listen_local(server_, static_cast<guint>(port_), SOUP_SERVER_LISTEN_IPV6_ONLY,
                               &error))
    return true;
  g_error_free(error);
  return false;
}

std::string TestForum::host() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::string TestForum::url(std::string_view pathAndQuery) const {
  return "http://" + host() + std::string(pathAndQuery);
}

std::vector<TestForum::Request> TestForum::requestsTo(std::string_view path) const {
  std::vector<Request> found;
  for (const auto& request : requests_)
    if (request.path == path) found.push_back(request);
  return found;
}

TestForum::Answer TestForum::defaultAddressAnswer() const {
  // The host comes right after the first tag: the first ">...|...<" of the answer names this forum.
  const std::string port = std::to_string(port_);
  Answer answer;
  for (const char* ip : {"127.0.0.1", "127.0.0.2", "127.0.0.3"}) {
    const std::string host = std::string(ip) + ":" + port;
    answer.body += "<b>" + host + "|http://" + host + "/index.php</b>" +
                   (answer.body.empty() ? "（官方）" : "（追踪）") + "<br>\n";
  }
  return answer;
}

std::string TestForum::pictureBytes(std::string_view path) const {
  std::string text(path);
  if (text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0) {
    // The ENCODED flag leaves the path's escapes alone, so that decodePath() below decodes them
    // exactly once. An address that does not parse becomes an empty path and finds no picture.
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    text = uri ? g_uri_get_path(uri) : "";
    if (uri) g_uri_unref(uri);
  }
  auto it = pictureBytes_.find(picturePathOf(decodePath(text)));
  return it == pictureBytes_.end() ? std::string() : it->second;
}

// Copies all it needs out of the message, since the log outlives it.
void TestForum::serve(SoupServerMessage* msg) {
  Request request;
  request.method = soup_server_message_get_method(msg);
  GUri* uri = soup_server_message_get_uri(msg);
  request.path = decodePath(g_uri_get_path(uri));
  if (const char* query = g_uri_get_query(uri)) request.query = query;
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
  if (const char* type = soup_message_headers_get_one(headers, "Content-Type"))
    request.contentType = type;
  if (const char* cookie = soup_message_headers_get_one(headers, "Cookie")) request.cookie = cookie;
  request.cookies = parseCookies(request.cookie);
  GBytes* body = soup_message_body_flatten(soup_server_message_get_request_body(msg));
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(body, &size));
  // Assigning with the size keeps NUL bytes in the body. An empty body may come with a null
  // pointer, hence the "" in its place.
  request.body.assign(data ? data : "", size);
  g_bytes_unref(body);

  requests_.push_back(request);
  // Handlers run before route(), so one that calls setAddressAnswer() still changes the answer to
  // this very request. They get the local copy, so clearing the log from a handler does not pull
  // the request away.
  onRequest.emit(request);
  send(msg, route(request));
}

// The first matching branch wins, so order matters. Being const, it only describes the answer;
// nothing is sent and no state changes here.
TestForum::Reply TestForum::route(const Request& request) const {
  const std::string& path = request.path;
  const auto query = decodeForm(request.query);
  Reply reply;
  auto notFound = [&] {
    reply.status = 404;
    reply.body = notFoundPage();
    return reply;
  };

  if (path == "/app/listapp.php") {
    // A fault set for the address service wins over a chosen answer. "/fault/cut?of=answer" is
    // split into path "/fault/cut" and query "of=answer", then routed again as if the client had
    // asked for it.
    if (!addressFault_.empty()) {
      Request faulty = request;
      const size_t mark = addressFault_.find('?');
      faulty.path = addressFault_.substr(0, mark);
      faulty.query = mark == std::string::npos ? "" : addressFault_.substr(mark + 1);
      return route(faulty);
    }
    const Answer answer = addressAnswer_.value_or(defaultAddressAnswer());
    reply.status = answer.status;
    reply.body = answer.body;
    reply.delayMs = answer.delayMs;
    reply.breakConnection = answer.breakConnection;
    return reply;
  }
  if (path == "/index.php" || path == "/") {
    // Only the presence of the cookie counts, not its value.
    reply.body = forumIndexPage(request.cookies.count(loginCookieName_) > 0);
    return reply;
  }
  if (path == "/login.php") {
    if (request.method != "POST") {
      reply.body = loginFormPage(false);
      return reply;
    }
    const std::string user = field(decodeForm(request.body), "user");
    if (user.empty()) {
      reply.body = loginFormPage(true);
      return reply;
    }
    reply.headers.emplace_back(
        "Set-Cookie", loginCookieName_ + "=" + std::string(kLoginCookieValue) + "; path=/");
    reply.body = signedInPage(user);
    return reply;
  }
  if (path == "/thread0806.php") {
    const int fid = number(field(query, "fid"), 0);
    const int page = number(field(query, "page"), 1);
    if (threadsOn(fid, page).empty()) return notFound();
    reply.body = boardPage(fid, page);
    return reply;
  }
  const bool avatars = field(request.cookies, "hiddenface") != "1";
  if (path == "/read.php") {
    if (field(query, "action") == "image") {
      reply.body = picturePage(field(query, "src"));
      return reply;
    }
    const int tid = number(field(query, "tid"), 0);
    const int page = number(field(query, "page"), 1);
    if (!boardOf(tid) || page < 1 || page > 2) return notFound();
    reply.body = threadHtml(tid, false, page, avatars);
    return reply;
  }
  if (path.rfind("/htm_data/", 0) == 0 && path.size() > 5 &&
      path.compare(path.size() - 5, 5, ".html") == 0) {
    // The count leaves out the slash and the five characters of ".html": in
    // "/htm_data/2/1612/123.html" the slash is at 16 and the size is 25, so 25 - 16 - 6 = 3
    // characters, "123".
    const size_t slash = path.rfind('/');
    const int tid = number(path.substr(slash + 1, path.size() - slash - 6), 0);
    // Comparing with the thread's own path rejects a known tid under another board's folder, or
    // one written with leading zeros.
    if (!boardOf(tid) || path != threadPath(tid, true)) return notFound();
    reply.body = threadHtml(tid, true, 1, avatars);
    return reply;
  }
  // Matches "/pics/" anywhere in the path, so this branch also takes such addresses from the
  // branches below it.
  if (const std::string picture = picturePathOf(path); !picture.empty()) {
    auto it = pictureBytes_.find(picture);
    if (it == pictureBytes_.end()) return notFound();
    for (const auto& known : pictures())
      if (known.path == picture) reply.contentType = known.contentType;
    reply.body = it->second;
    if (picture == kSlowPicture) reply.delayMs = slowDelayMs_;
    return reply;
  }
  if (path == "/profile.php") {
    reply.body = profilePage(field(query, "uid"));
    return reply;
  }
  if (auto started = startedAnswer(path, query)) {
    reply.status = started->status;
    reply.body = started->body;
    if (!started->location.empty()) reply.headers.emplace_back("Location", started->location);
    return reply;
  }
  if (path == "/fault/status") {
    const int code = number(field(query, "code"), 400);
    // The status is put into the reply before the page text is built, so the text names the code
    // really sent, also when an out-of-range one became 400.
    reply.status = code >= 200 && code <= 599 ? code : 400;
    reply.body = threadLikePage("出错了", "服务器返回状态 " + std::to_string(reply.status) + "。");
    return reply;
  }
  if (path == "/fault/charset") {
    reply.contentType = "text/html; charset=gbk";
    reply.body = threadLikePage("字符集测试", "这段文字其实是 UTF-8 编码的中文。");
    return reply;
  }
  if (path == "/fault/nocontenttype") {
    reply.contentType.reset();
    reply.body = threadLikePage("没有内容类型", "这个回答没有 Content-Type 头。");
    return reply;
  }
  if (path == "/fault/slow") {
    // The upper limit is ten minutes; a negative value becomes 0 and is answered at once.
    reply.delayMs = std::clamp(number(field(query, "ms"), 0), 0, 600000);
    reply.body =
        threadLikePage("慢速回答", "这个页面等了 " + std::to_string(reply.delayMs) + " 毫秒。");
    return reply;
  }
  if (path == "/fault/broken") {
    reply.breakConnection = true;
    return reply;
  }
  if (path == "/fault/badutf8") {
    // A stray continuation byte, a lone lead byte, a cut three-byte sequence, an overlong form.
    const std::string bad = std::string("前面正常，后面是坏字节：") + "\xff\xfe" + " " + "\xc3" +
                            "(" + " " + "\xe5\x9b" + " " + "\xc0\xaf" + "。";
    reply.body = threadLikePage("坏字节测试", bad);
    return reply;
  }
  // Comes after the exact /fault/ pages above, which therefore keep their names. The status stays
  // 200 unless raw is set, since raw brings its own status line.
  if (auto fault = faultAnswer(path, query)) {
    reply.contentType = std::move(fault->contentType);
    reply.headers = std::move(fault->headers);
    reply.body = std::move(fault->body);
    reply.raw = std::move(fault->raw);
    return reply;
  }
  return notFound();
}

// Fills in the response without sending it. The body is copied because the Reply is gone before
// libsoup has written it out.
void TestForum::apply(SoupServerMessage* msg, const Reply& reply) {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  for (const auto& [name, value] : reply.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  if (reply.contentType)
    soup_server_message_set_response(msg, reply.contentType->c_str(), SOUP_MEMORY_COPY,
                                     reply.body.data(), reply.body.size());
  else
    soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_COPY,
                             reply.body.data(), reply.body.size());
  soup_server_message_set_status(msg, static_cast<guint>(reply.status), nullptr);
}

void TestForum::send(SoupServerMessage* msg, Reply reply) {
  // Inside the request handler a filled-in message needs no pause: libsoup sends it once the
  // handler returns.
  if (reply.delayMs <= 0 && !reply.breakConnection && !reply.raw) {
    apply(msg, reply);
    return;
  }

  // Held back: answered (or cut off) from the main loop, never by waiting here.
  soup_server_message_pause(msg);
  auto pending = std::make_unique<Pending>();
  // Stays valid when the unique_ptr moves into pending_ below, because the object itself does not
  // move.
  Pending* held = pending.get();
  held->forum = this;
  held->msg = static_cast<SoupServerMessage*>(g_object_ref(msg));
  const int delay = std::max(reply.delayMs, 0);
  held->reply = std::move(reply);
  // A client that leaves early ends the wait here: release() removes the timer, so finish() never
  // runs for it.
  held->disconnected =
      g_signal_connect(msg, "disconnected", G_CALLBACK(+[](SoupServerMessage*, gpointer data) {
                         auto* held = static_cast<Pending*>(data);
                         held->forum->release(held);
                       }),
                       held);
  // A broken or raw reply without a delay gets a zero timeout, so its connection is taken from the
  // loop and not from inside the request handler.
  held->timer = g_timeout_source_new(static_cast<guint>(delay));
  g_source_set_callback(
      held->timer,
      [](gpointer data) -> gboolean {
        auto* held = static_cast<Pending*>(data);
        held->forum->finish(held);
        return G_SOURCE_REMOVE;
      },
      held, nullptr);
  g_source_attach(held->timer, context_);
  pending_.push_back(std::move(pending));
}

// Runs from the timer. It takes what it needs out of held and releases it first, so nothing that
// happens to the connection afterwards can reach the freed entry through the signal.
void TestForum::finish(Pending* held) {
  SoupServerMessage* msg = held->msg;
  // release() drops the reference kept in held, so this one carries the message to the end of the
  // function.
  g_object_ref(msg);
  Reply reply = std::move(held->reply);
  release(held);
  if (reply.raw) {
    if (GIOStream* stream = soup_server_message_steal_connection(msg))
      writeRaw(stream, std::move(*reply.raw));
  } else if (reply.breakConnection) {
    GIOStream* stream = soup_server_message_steal_connection(msg);
    if (stream) {
      g_io_stream_close(stream, nullptr, nullptr);
      g_object_unref(stream);
    }
  } else {
    // The response must be complete before the unpause, which lets libsoup start writing it.
    apply(msg, reply);
    soup_server_message_unpause(msg);
  }
  g_object_unref(msg);
}

// Forgets a held message: the timer and the signal go, the message's reference is dropped.
void TestForum::release(Pending* held) {
  g_signal_handler_disconnect(held->msg, held->disconnected);
  g_source_destroy(held->timer);
  g_source_unref(held->timer);
  g_object_unref(held->msg);
  // Destroys held, so it has to be the last step, and callers must not touch held afterwards.
  pending_.remove_if([held](const std::unique_ptr<Pending>& p) { return p.get() == held; });
}

}  // namespace Pellora::testing
