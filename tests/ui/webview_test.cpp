// The web view, the shared cookie store, the HTTP client and the message dialog, without the app:
// a window with a placeholder box and a small HTTP server on 127.0.0.1.
#include "platform/webview.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/resources.h"
#include "platform/dialog.h"
#include "platform/http.h"
#include "platform/launcher.h"
#include "platform/network.h"
#include "tests/support/main_loop.h"

namespace Pellora::platform {

namespace {

using namespace std::chrono_literals;

using testing::runTask;
using testing::startTask;
using testing::waitUntil;

// Passed to each HttpClient made here. 1 << 20 is 1,048,576, while the bodies the test server
// sends are at most a few hundred bytes.
constexpr std::size_t kBodyBound = 1 << 20;

// Both the header and the pair are padded with separators, so only a whole pair matches. "c1=v1;
// c2=v2" becomes "; c1=v1; c2=v2;", which holds "; c1=v1;", while "c1=v10" or "xc1=v1" would not
// match. An empty header becomes "; ;" and matches no named pair.
bool carries(const std::string& cookieHeader, const std::string& pair) {
  const std::string padded = "; " + cookieHeader + ";";
  return padded.find("; " + pair + ";") != std::string::npos;
}

// The "threw: " prefix keeps a caught message apart from the "no error" result. Only exceptions
// derived from std::exception become text; others pass through to the caller.
std::string errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return std::string("threw: ") + e.what();
  }
  return "no error";
}

const char* kPageA =
    "<html><head><title>A</title></head><body>"
    "<a id='toB' href='/b'>b</a>"
    "<a id='blank' target='_blank' href='/pic?name=%E5%9B%BE'>pic</a>"
    "<form id='form' method='post' action='/b'><input name='q' value='1'></form>"
    "<button id='open' onclick=\"window.open('/x?action=image&url=u&src=' + "
    "encodeURIComponent('http://p/a b.jpg'))\">open</button>"
    "</body></html>";

// A small HTTP server on the test's main loop that logs each request.
class Server {
 public:
  // Strings are copied out of the message, so an entry stays readable after the exchange ends. A
  // missing query, content type or cookie header is stored as an empty string.
  struct Request {
    std::string method, path, query, contentType, body, cookie;
  };

  // The handler is added without a path, so it gets every request. It keeps a bare pointer to this
  // object, which therefore must not move while the server runs.
  Server() : server_(soup_server_new(nullptr, nullptr)) {
    soup_server_add_handler(server_, nullptr, &Server::handle, this, nullptr);
    GError* error = nullptr;
    // Port 0 lets the system pick a free port, so test runs side by side do not collide. The
    // number is known only after listening has begun and is read back below.
    if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error))
      throw GErrorException(error);
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    // The caller owns both the list and the URIs in it, so both are released here.
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  // Disconnecting closes the listening socket. closedAddress() depends on this to get a port that
  // refuses connections.
  ~Server() {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }
  const std::vector<Request>& requests() const { return requests_; }
  // Searches from the newest entry back and compares the path without its query. The result is
  // null when the path was never requested. It points into the log, so a later request may
  // invalidate it when the vector grows; copy what is needed before loading more.
  const Request* last(const std::string& path) const {
    for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
      if (it->path == path) return &*it;
    }
    return nullptr;
  }

 private:
  // libsoup calls a plain C function, so this is static and gets its Server back through the data
  // pointer.
  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                     gpointer data) {
    auto* self = static_cast<Server*>(data);
    Request request;
    request.method = soup_server_message_get_method(msg);
    request.path = path;
    const char* query = g_uri_get_query(soup_server_message_get_uri(msg));
    request.query = query ? query : "";
    SoupMessageHeaders* in = soup_server_message_get_request_headers(msg);
    const char* type = soup_message_headers_get_one(in, "Content-Type");
    request.contentType = type ? type : "";
    const char* cookie = soup_message_headers_get_one(in, "Cookie");
    request.cookie = cookie ? cookie : "";
    // Flattening returns a reference that belongs to the caller, hence the unref once the bytes
    // are copied.
    GBytes* body = soup_message_body_flatten(soup_server_message_get_request_body(msg));
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
    // GLib may give a null pointer for an empty body, as with a GET, and assign() must not receive
    // null.
    request.body.assign(bytes ? bytes : "", size);
    g_bytes_unref(body);
    // Logged before it is answered, so a client that has its answer can rely on the entry being
    // there, and "/slow" is logged too.
    self->requests_.push_back(request);
    self->answer(msg, request);
  }

  void answer(SoupServerMessage* msg, const Request& request) {
    SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
    // Without this a load could be served from a cache and never reach the log, and tests that
    // count requests, such as the one for refresh, would fail.
    soup_message_headers_replace(out, "Cache-Control", "no-store");
    const std::string& p = request.path;
    // The body is often a temporary string that dies when this call returns, so libsoup is told to
    // copy it.
    auto send = [msg](int status, const char* type, const std::string& body) {
      soup_server_message_set_status(msg, status, nullptr);
      soup_server_message_set_response(msg, type, SOUP_MEMORY_COPY, body.data(), body.size());
    };
    if (p == "/a") {
      send(200, "text/html", kPageA);
    } else if (p == "/b" || p == "/c") {
      // "/b" gives the title "B" and "/c" gives "C"; both pages carry the same link to "/c".
      const std::string name = p.substr(1) == "b" ? "B" : "C";
      send(200, "text/html",
           "<html><head><title>" + name +
               "</title></head><body><a id='toC' href='/c'>c</a></body></html>");
    } else if (p == "/framed") {
      send(200, "text/html",
           "<html><head><title>F</title></head><body><iframe src='/b'></iframe></body></html>");
    } else if (p == "/redirect") {
      soup_server_message_set_redirect(msg, 302, "/b");
    } else if (p == "/hop") {
      // The cookie comes with the redirect itself, so the next request carries it only if the
      // client stores cookies between hops.
      soup_message_headers_append(out, "Set-Cookie", "hop=1; Path=/");
      soup_server_message_set_redirect(msg, 302, "/set-cookie");
    } else if (p == "/set-cookie") {
      // HttpOnly hides the cookie from page scripts, but it still belongs in the store and in
      // later requests.
      soup_message_headers_append(out, "Set-Cookie", "fromserver=2; Path=/; HttpOnly");
      send(200, "text/plain", "set");
    } else if (p == "/gbk") {
      // Two GBK characters in four bytes. None of the four forms valid UTF-8 here, so reading them
      // as UTF-8 gives four replacement characters.
      send(200, "text/html; charset=gbk", "\xB2\xE2\xCA\xD4");  // "测试"
    } else if (p == "/nocharset") {
      // The UTF-8 bytes of "图片", sent with no charset in the header, so the reader has to fall
      // back on a default.
      send(200, "text/html", "\xE5\x9B\xBE\xE7\x89\x87");
    } else if (p == "/slow") {
      soup_server_message_pause(msg);  // never answered
    } else if (p == "/echo") {
      send(200, "text/plain", request.body);
    } else {
      send(404, "text/plain", "gone");
    }
  }

  SoupServer* server_;
  int port_ = 0;
  std::vector<Request> requests_;
};

// An address where nothing listens.
std::string closedAddress() {
  // The address is built while the server still listens; the server is then destroyed on return,
  // which frees the port it had just been given.
  Server gone;
  return gone.url("/");
}

// Each test gets its own server, window and view, and the view's events are written to events_ as
// short strings: "start <address>" ("-" when there is no address), "dom", "done ok" and "done
// failed". Tests compare whole sequences, so an extra, missing or misplaced event fails them.
class WebViewTest : public ::testing::Test {
 protected:
  // gtkmm needs this setup before any of its widgets exists when no Gtk::Application does it. It
  // has to happen here and not in SetUp(), because box_ is a member and is built with the fixture,
  // before SetUp() runs. The resources hold the packaged pages.
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
    pellora_register_resource();
  }

  // The handlers are connected before any test can load something, so the log starts with the
  // first event of the first load.
  void SetUp() override {
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(360, 640);
    window_->set_child(box_);
    view_ = std::make_unique<WebView>(box_);
    view_->NavigationStarting.connect([this](NavigationStartingEventArgs& args) {
      // Logged before the decision below, so a cancelled navigation leaves its "start" entry as
      // well.
      events_.push_back("start " + args.uri.value_or("-"));
      byContent_[args.uri.value_or("-")] = args.byContent;
      // rfind() from position 0 can only match at the very beginning, which makes this a prefix
      // test: cancelling "/b" also cancels "/b?q=...". A load from text has no address and is
      // never cancelled.
      if (cancel_ && args.uri && args.uri->rfind(*cancel_, 0) == 0) args.cancel = true;
    });
    view_->DOMContentLoaded.connect([this] { events_.push_back("dom"); });
    view_->NavigationCompleted.connect(
        [this](bool ok) { events_.push_back(ok ? "done ok" : "done failed"); });
    window_->present();
  }

  // The recorder is cleared because it may hold references to locals of a test that has ended. The
  // view goes before the window, while box_ is still alive.
  void TearDown() override {
    Launcher::setRecorder({});
    view_.reset();
    window_.reset();
  }

  bool seen(const std::string& event) const {
    return std::find(events_.begin(), events_.end(), event) != events_.end();
  }
  // Returns at once if the event is already in the log, so clear events_ before starting a second
  // load that ends in the same event.
  bool waitFor(const std::string& event) {
    return waitUntil([&] { return seen(event); });
  }
  // Loads the address and waits until it is shown; clears the events.
  void show(const std::string& uri) {
    // An old "done ok" would satisfy the wait before the new load had even begun. If the assertion
    // fails it leaves only this helper, and the calling test goes on.
    events_.clear();
    view_->navigate(uri);
    ASSERT_TRUE(waitFor("done ok")) << uri;
    events_.clear();
  }
  // A load from text after everything before it: the events of what came before are complete.
  void settle() {
    // Counts the completions, as one may already be logged. The title is checked too, because the
    // extra "done ok" could belong to an earlier load. The log is not cleared, so callers see
    // "start -", "dom", "done ok" added at its end.
    const auto loaded = [&] { return std::count(events_.begin(), events_.end(), "done ok"); };
    const auto before = loaded();
    view_->navigateToString("<title>settled</title>");
    ASSERT_TRUE(
        waitUntil([&] { return loaded() > before && view_->documentTitle() == "settled"; }));
  }
  // Turns the main loop until the script has finished and gives its result as text.
  std::string script(const std::string& js) { return runTask(view_->runScript(js)); }

  Server server_;
  Gtk::Box box_;
  std::unique_ptr<Gtk::Window> window_;
  std::unique_ptr<WebView> view_;
  std::vector<std::string> events_;
  std::map<std::string, bool> byContent_;  // the last NavigationStarting's mark, by address
  std::optional<std::string> cancel_;      // NavigationStarting cancels addresses that begin so
};

using Events = std::vector<std::string>;

// A load from text differs from a load by address in two ways: its start carries no address,
// logged as "-", and source() is empty afterwards.
TEST_F(WebViewTest, OwnLoadsRaiseStartingThenCompleteOnce) {
  view_->navigate(server_.url("/a"));
  ASSERT_TRUE(waitFor("done ok"));
  EXPECT_EQ(events_, (Events{"start " + server_.url("/a"), "dom", "done ok"}));
  EXPECT_EQ(view_->source(), server_.url("/a"));
  EXPECT_TRUE(waitUntil([&] { return view_->documentTitle() == "A"; }));  // may come after the load

  events_.clear();
  view_->navigateToString("<html><head><title>T</title></head><body>t</body></html>");
  ASSERT_TRUE(waitFor("done ok"));
  EXPECT_EQ(events_, (Events{"start -", "dom", "done ok"}));
  EXPECT_EQ(view_->source(), "");
  EXPECT_TRUE(waitUntil([&] { return view_->documentTitle() == "T"; }));
}

// Every kind is decided before its request goes out; what the content starts by itself is marked.
TEST_F(WebViewTest, CancelledNavigationKeepsTheContentAndCompletesNothing) {
  // One way of starting a navigation to "/b" from page A, with the address and the mark that the
  // view should report for it.
  struct Row {
    const char* name;
    std::function<void()> start;
    std::string address;  // as NavigationStarting gives it
    bool byContent;
  };
  const std::string b = server_.url("/b");
  // In the second row the raw text "图 片" must arrive escaped as %E5%9B%BE%20%E7%89%87. It still
  // begins with the cancelled address, so the same cancel_ value serves every row.
  const Row rows[] = {
      {"navigate", [&] { view_->navigate(b); }, b, false},
      {"navigate raw text", [&] { view_->navigate(b + "?q=图 片"); },
       b + "?q=%E5%9B%BE%20%E7%89%87", false},
      {"link click", [&] { script("document.getElementById('toB').click()"); }, b, false},
      {"form", [&] { script("document.getElementById('form').requestSubmit()"); }, b, false},
      // A script the test runs counts as the user's, as do timers it starts for up to a second.
      {"script", [&] { script("location.href = '/b'"); }, b, false},
      {"timer", [&] { script("setTimeout(() => { location.href = '/b'; }, 1100)"); }, b, true},
      {"refresh tag",
       [&] {
         // The tag asks for "/b" after one second. The closing 1 makes the script end in a plain
         // number instead of the element that appendChild returns.
         script(
             "const m = document.createElement('meta'); m.httpEquiv = 'refresh'; "
             "m.content = '1;url=/b'; document.head.appendChild(m); 1");
       },
       b, true},
  };
  cancel_ = b;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    show(server_.url("/a"));
    // Taken after page A has loaded, so only requests made by this row's navigation are looked at
    // below.
    const size_t before = server_.requests().size();
    row.start();
    ASSERT_TRUE(waitFor("start " + row.address));
    EXPECT_EQ(script("document.title"), "A");
    EXPECT_EQ(view_->source(), server_.url("/a"));
    // Gives a late completion of the cancelled navigation time to show up. It would stand between
    // "start" and "start -" in the sequence compared next.
    settle();
    EXPECT_EQ(events_, (Events{"start " + row.address, "start -", "dom", "done ok"}));
    EXPECT_EQ(byContent_[row.address], row.byContent);
    bool reached = false;
    // Looks for the path instead of comparing counts, so any other request the view makes does not
    // matter. The path excludes the query, so the row with "?q=" is covered too.
    for (size_t i = before; i < server_.requests().size(); ++i)
      reached |= server_.requests()[i].path == "/b";
    EXPECT_FALSE(reached);
  }
}

// Content shown from text has no navigation events; while it holds no frames, what it starts is
// still decided before the request. A redirect hop is decided again.
TEST_F(WebViewTest, WhatContentFromTextStartsIsDecidedBeforeItsRequestAtEveryHop) {
  cancel_ = server_.url("/b");
  // The first address is cancelled directly. The second is allowed and reaches the server, whose
  // redirect to "/b" is then cancelled as a navigation of its own.
  for (const std::string& how : {"location.href = '" + server_.url("/b") + "'",
                                 "location.href = '" + server_.url("/redirect") + "'"}) {
    SCOPED_TRACE(how);
    events_.clear();
    const size_t before = server_.requests().size();
    view_->navigateToString("<title>T</title><script>" + how + "</script>");
    ASSERT_TRUE(waitFor("start " + server_.url("/b")));
    EXPECT_TRUE(byContent_[server_.url("/b")]);
    settle();
    for (size_t i = before; i < server_.requests().size(); ++i)
      EXPECT_NE(server_.requests()[i].path, "/b");
  }
  // The first hop is reported as started by the content as well, and the request in the log shows
  // it was let through.
  EXPECT_TRUE(byContent_[server_.url("/redirect")]);
  ASSERT_NE(server_.last("/redirect"), nullptr);
}

// A redirect adds a second "start" with the new address, but the load as a whole still gives one
// "dom" and one "done ok". source() then names the address reached, not the one asked for.
TEST_F(WebViewTest, LinkClickIsRaisedWithItsAddressAndRedirectsAgain) {
  show(server_.url("/a"));
  script("document.getElementById('toB').click()");
  ASSERT_TRUE(waitFor("done ok"));
  EXPECT_EQ(events_, (Events{"start " + server_.url("/b"), "dom", "done ok"}));
  EXPECT_EQ(view_->source(), server_.url("/b"));

  events_.clear();
  view_->navigate(server_.url("/redirect"));
  ASSERT_TRUE(waitFor("done ok"));
  EXPECT_EQ(events_, (Events{"start " + server_.url("/redirect"), "start " + server_.url("/b"),
                             "dom", "done ok"}));
  EXPECT_EQ(view_->source(), server_.url("/b"));
}

TEST_F(WebViewTest, SubframeNavigationsRaiseNothing) {
  view_->navigate(server_.url("/framed"));
  // Waits for the frame's own request as well, since the next script clicks a link inside the
  // frame.
  ASSERT_TRUE(waitUntil([&] { return seen("done ok") && server_.last("/b"); }));
  // The frame comes from the same origin as its page, so the script may reach into its document.
  script("document.querySelector('iframe').contentDocument.getElementById('toC').click()");
  ASSERT_TRUE(waitUntil([&] { return server_.last("/c") != nullptr; }));
  settle();
  // The frame loaded "/b" and then "/c", yet nothing stands between the page's own events and the
  // three that settle() adds.
  EXPECT_EQ(events_, (Events{"start " + server_.url("/framed"), "dom", "done ok", "start -", "dom",
                             "done ok"}));
}

// A load that cannot connect gives no "dom". The settling load would reveal a second completion if
// one followed.
TEST_F(WebViewTest, FailedNavigationCompletesOnceWithFailure) {
  const std::string address = closedAddress();
  view_->navigate(address);
  ASSERT_TRUE(waitFor("done failed"));
  settle();
  EXPECT_EQ(events_, (Events{"start " + address, "done failed", "start -", "dom", "done ok"}));
}

TEST_F(WebViewTest, HistoryGoesBackAndForwardOverAddressesAndRefreshReloads) {
  show(server_.url("/a"));
  view_->navigateToString("<title>T</title>");  // content from text is no history entry
  ASSERT_TRUE(waitFor("done ok"));
  show(server_.url("/b"));
  // The entries are now "/a" and "/b". Going back from "/b" must land on "/a", skipping the text
  // shown between them, and leave nothing further back.
  ASSERT_TRUE(view_->canGoBack());
  EXPECT_FALSE(view_->canGoForward());

  events_.clear();
  view_->goBack();
  ASSERT_TRUE(waitFor("done ok"));
  EXPECT_EQ(events_.front(), "start " + server_.url("/a"));
  EXPECT_EQ(view_->source(), server_.url("/a"));
  EXPECT_FALSE(view_->canGoBack());
  ASSERT_TRUE(view_->canGoForward());

  events_.clear();
  view_->goForward();
  ASSERT_TRUE(waitFor("done ok"));
  EXPECT_EQ(events_.front(), "start " + server_.url("/b"));
  EXPECT_EQ(view_->source(), server_.url("/b"));

  events_.clear();
  const size_t before = server_.requests().size();
  view_->refresh();
  ASSERT_TRUE(waitFor("done ok"));
  EXPECT_EQ(events_, (Events{"start " + server_.url("/b"), "dom", "done ok"}));
  // Exactly one more request shows that the refresh asked the server again and did not reuse the
  // page it had.
  EXPECT_EQ(server_.requests().size(), before + 1);
}

TEST_F(WebViewTest, AHandlerMayDestroyItsView) {
  show(server_.url("/a"));
  // The view is destroyed while it is still raising its own event and the link's navigation awaits
  // a decision. After its handlers return, the view must not touch its own members without
  // checking that it still exists.
  view_->NavigationStarting.connect([this](NavigationStartingEventArgs&) { view_.reset(); });
  script("document.getElementById('toB').click()");
  ASSERT_TRUE(waitUntil([&] { return !view_; }));
  // A new view in the same place still works.
  view_ = std::make_unique<WebView>(box_);
  // The fixture's handlers were connected to the old view, so events_ hears nothing from this one
  // and a local flag is used.
  bool loaded = false;
  view_->NavigationCompleted.connect([&](bool ok) { loaded = ok; });
  view_->navigate(server_.url("/c"));
  ASSERT_TRUE(waitUntil([&] { return loaded; }));
}

TEST_F(WebViewTest, NewWindowRequestCarriesTheAbsoluteTextAndGoesToTheLauncherUnlessHandled) {
  struct Row {
    const char* element;
    std::string uri;
    bool handled;
  };
  // The first two rows make the same click and differ only in whether the handler takes the
  // request. The escapes %2F and %20 must arrive as the page wrote them, neither decoded nor
  // escaped twice.
  const Row rows[] = {
      {"open", server_.url("/x?action=image&url=u&src=http%3A%2F%2Fp%2Fa%20b.jpg"), true},
      {"open", server_.url("/x?action=image&url=u&src=http%3A%2F%2Fp%2Fa%20b.jpg"), false},
      {"blank", server_.url("/pic?name=%E5%9B%BE"), false},
  };
  show(server_.url("/a"));
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.element) + (row.handled ? " handled" : " unhandled"));
    std::vector<std::string> requested, launched;
    // Collects the addresses given to the launcher; returning true reports the launch as done.
    Launcher::setRecorder([&](const std::string& uri) {
      launched.push_back(uri);
      return true;
    });
    auto connection = view_->NewWindowRequested.connect([&](NewWindowRequestedEventArgs& args) {
      requested.push_back(args.uri);
      args.handled = row.handled;
    });
    script(std::string("document.getElementById('") + row.element + "').click()");
    ASSERT_TRUE(waitUntil([&] { return !requested.empty(); }));
    // The handler refers to locals of this turn of the loop, so it must be gone before the next
    // row.
    connection.disconnect();
    EXPECT_EQ(requested, Events{row.uri});
    // A handled request must not reach the launcher, and an unhandled one must reach it exactly
    // once. In both cases the view itself stays on page A.
    EXPECT_EQ(launched, row.handled ? Events{} : Events{row.uri});
    EXPECT_EQ(view_->source(), server_.url("/a"));
  }
}

TEST_F(WebViewTest, CookiesOfTheManagerGoWithTheViewAndTheClient) {
  CookieManager cookies;
  // The values are name, domain, path and value, in that order.
  cookies.setCookie({"c1", "127.0.0.1", "/", "v1"});
  view_->navigate(server_.url("/a"));  // right after the write: it must carry the cookie
  ASSERT_TRUE(waitFor("done ok"));
  EXPECT_TRUE(carries(server_.last("/a")->cookie, "c1=v1")) << server_.last("/a")->cookie;

  cookies.setCookie({"c2", "127.0.0.1", "/", "v2"});
  std::vector<std::string> pairs;
  for (const auto& c : runTask(cookies.getCookies(server_.url("/")))) {
    if (c.domain == "127.0.0.1" && c.path == "/") pairs.push_back(c.name + "=" + c.value);
  }
  // Looks for each pair instead of comparing the whole list, so other cookies in the shared store
  // do not matter.
  EXPECT_NE(std::find(pairs.begin(), pairs.end(), "c1=v1"), pairs.end());
  EXPECT_NE(std::find(pairs.begin(), pairs.end(), "c2=v2"), pairs.end());

  HttpClient client(kBodyBound);
  client.useCookies = false;  // the shared store's cookies go all the same
  runTask(client.get(server_.url("/echo")));
  const std::string sent = server_.last("/echo")->cookie;
  EXPECT_TRUE(carries(sent, "c1=v1") && carries(sent, "c2=v2")) << sent;
}

TEST_F(WebViewTest, CookiesThatServersSetForTheClientReachTheStore) {
  HttpClient client(kBodyBound);
  const HttpResponse response =
      runTask(client.get(server_.url("/hop")));  // 302 with a cookie, then one more
  EXPECT_EQ(response.status, 200);
  // The second request already carries the cookie that came with the redirect, so it was stored
  // before the client followed on.
  EXPECT_TRUE(carries(server_.last("/set-cookie")->cookie, "hop=1"));
  std::vector<std::string> pairs;
  for (const auto& c : runTask(CookieManager().getCookies(server_.url("/"))))
    pairs.push_back(c.name + "=" + c.value);
  EXPECT_NE(std::find(pairs.begin(), pairs.end(), "hop=1"), pairs.end());
  EXPECT_NE(std::find(pairs.begin(), pairs.end(), "fromserver=2"), pairs.end());  // HTTP-only too
  // The view, which took no part in those requests, must now send both cookies. This shows that it
  // reads the same store.
  show(server_.url("/a"));
  const std::string sent = server_.last("/a")->cookie;
  EXPECT_TRUE(carries(sent, "hop=1") && carries(sent, "fromserver=2")) << sent;
}

TEST_F(WebViewTest, PostFormSendsTheFieldsInOrder) {
  HttpClient client(kBodyBound);
  const HttpResponse response = runTask(
      client.postForm(server_.url("/echo"), {{"a", "get"}, {"system", "uwp"}, {"v", "1.0"}}));
  EXPECT_EQ(response.status, 200);
  // The server sends the body back unchanged, so the response checks the reading side, while the
  // logged request below checks what was sent.
  EXPECT_EQ(response.text(), "a=get&system=uwp&v=1.0");
  const auto* request = server_.last("/echo");
  EXPECT_EQ(request->method, "POST");
  EXPECT_EQ(request->contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(request->body, "a=get&system=uwp&v=1.0");
}

TEST_F(WebViewTest, ResponseTextFollowsTheCharsetOrItsOverride) {
  struct Row {
    const char* path;
    std::optional<std::string> charsetOverride;
    std::string text;
  };
  // The same four bytes are read in three ways: by the charset the server names, by an override
  // that does not fit them, and by gb2312, which gives the same two characters. The last row has
  // neither header charset nor override and is read as UTF-8.
  const Row rows[] = {
      {"/gbk", std::nullopt, "测试"},
      {"/gbk", "UTF-8", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"/gbk", "gb2312", "测试"},
      {"/nocharset", std::nullopt, "图片"},
  };
  HttpClient client(kBodyBound);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path + std::string(" ") + row.charsetOverride.value_or("-"));
    const HttpResponse response = runTask(client.get(server_.url(row.path)));
    // The content type comes without its parameter: "text/html; charset=gbk" gives "text/html"
    // here, and the charset is a field of its own.
    EXPECT_EQ(response.contentType, "text/html");
    EXPECT_EQ(response.text(row.charsetOverride), row.text);
  }
  EXPECT_EQ(runTask(client.get(server_.url("/gbk"))).charset, "gbk");
}

TEST_F(WebViewTest, FailuresThrowWithTheMessageOfTheHttpStack) {
  HttpClient client(kBodyBound);
  // get() hands back an error status as an ordinary response with its body, while getBytes()
  // throws for the same address.
  const HttpResponse missing = runTask(client.get(server_.url("/missing")));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "gone");
  EXPECT_EQ(errorOf([&] { runTask(client.getBytes(server_.url("/missing"))); }),
            "threw: HTTP 404 Not Found");
  // A successful answer with an empty body gives an empty string and is not an error.
  EXPECT_EQ(runTask(client.getBytes(server_.url("/echo"))), "");
  // Only the slow answer meets the shortened limit, so a busy machine cannot fail the others.
  detail::setHttpTimeoutForTesting(300ms);
  EXPECT_EQ(errorOf([&] { runTask(client.get(server_.url("/slow"))); }),
            "threw: The request timed out");
  // The limit is not tied to one client object, so it is raised again before the next request is
  // made.
  detail::setHttpTimeoutForTesting(100s);
  const std::string refused = errorOf([&] { runTask(client.get(closedAddress())); });
  // The wording of a refused connection comes from the network stack and can vary, so only the
  // prefix and a text of more than five characters are required.
  EXPECT_NE(refused.find("threw: "), std::string::npos) << refused;
  EXPECT_GT(refused.size(), std::string("threw: ").size() + 5) << refused;
}

// The pages registered in SetUpTestSuite() load under their own scheme with the usual events, and
// a name that is not among them ends in "done failed".
TEST_F(WebViewTest, PackagedPagesComeFromTheResources) {
  view_->navigate("ms-appx-web:///help.html");
  ASSERT_TRUE(waitFor("done ok"));
  EXPECT_EQ(events_.front(), "start ms-appx-web:///help.html");
  EXPECT_EQ(view_->source(), "ms-appx-web:///help.html");
  EXPECT_EQ(script("document.characterSet"), "UTF-8");

  events_.clear();
  view_->navigate("ms-appx-web:///no-such-page.html");
  ASSERT_TRUE(waitFor("done failed"));
}

TEST_F(WebViewTest, MessageDialogGivesTheChosenCommandOrNone) {
  struct Row {
    std::vector<UICommand> commands;
    std::function<void(MessageDialog&)> answer;
    std::optional<std::string> label;
    std::optional<int> id;
  };
  // The rows choose one of two commands, close a dialog that was given no commands, and dismiss
  // one without choosing. The second gives the label "关闭" with no id, and the third gives no
  // command at all.
  const Row rows[] = {
      {{{"是", 1}, {"否", 2}}, [](MessageDialog& d) { d.choose("否"); }, "否", 2},
      {{}, [](MessageDialog& d) { d.choose("关闭"); }, "关闭", std::nullopt},
      {{{"是", 1}}, [](MessageDialog& d) { d.dismiss(); }, std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label.value_or("dismissed"));
    MessageDialog* shown = nullptr;
    // The signal is shared by all dialogs, so it is connected before the dialog is shown and the
    // pointer is then compared with the dialog made here.
    auto connection = MessageDialog::onShown().connect([&](MessageDialog& d) { shown = &d; });
    auto dialog = std::make_unique<MessageDialog>("内容");
    dialog->commands = row.commands;
    // Started without waiting, because the task ends only after the dialog is answered further
    // down.
    auto out = startTask(dialog->ShowAsync());
    ASSERT_TRUE(waitUntil([&] { return shown != nullptr; }));
    // The handler writes to a local of this turn of the loop and must not outlive it.
    connection.disconnect();
    EXPECT_EQ(shown, dialog.get());
    EXPECT_EQ(MessageDialog::openDialogs(), std::vector<MessageDialog*>{dialog.get()});
    EXPECT_EQ(shown->content(), "内容");
    row.answer(*shown);
    ASSERT_TRUE(waitUntil([&] { return out->done; }));
    EXPECT_TRUE(MessageDialog::openDialogs().empty());
    ASSERT_TRUE(out->value.has_value());
    // There are two layers: the outer optional says that the task gave a result, and the inner one
    // is empty when the dialog was dismissed.
    const std::optional<UICommand>& result = *out->value;
    EXPECT_EQ(result.has_value(), row.label.has_value());
    if (result && row.label) {
      EXPECT_EQ(result->label, *row.label);
      EXPECT_EQ(result->id, row.id);
    }
  }
}

}  // namespace
}  // namespace Pellora::platform
