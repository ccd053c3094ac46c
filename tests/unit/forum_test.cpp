// The test forum driven by a libsoup client on the same main context, as the UI tests use it.
#include "tests/forum/forum.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <functional>
#include <memory>

#include "platform/pure/regex.h"
#include "tests/support/main_loop.h"

namespace Pellora::testing {
namespace {

// Filled by the callback in Client::send. A transfer that fails leaves status at 0 and puts the
// reason in error; an HTTP status such as 404 or 503 is an answer like any other and leaves error
// empty.
struct Fetched {
  bool done = false;
  guint status = 0;
  std::string body;
  std::string contentType;
  std::string setCookie;
  std::string error;
};

// Nothing here may block, or the forum could not answer: send only queues a request, and fetch and
// get pump the context until it has ended.
class Client {
 public:
  Client() : session_(soup_session_new()) {}
  ~Client() { g_object_unref(session_); }

  // Starts the request; the answer fills the result when the main context runs.
  std::shared_ptr<Fetched> send(SoupMessage* msg) {
    // Shared by the caller and the callback, so a caller that gives up waiting doesn't leave the
    // callback writing to freed memory.
    auto result = std::make_shared<Fetched>();
    // The C callback takes a single pointer, so the result and the message travel in one heap
    // pair, which the callback frees. The pair takes over the caller's reference to msg.
    auto* hold = new std::pair<std::shared_ptr<Fetched>, SoupMessage*>(result, msg);
    soup_session_send_and_read_async(
        session_, msg, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
          std::unique_ptr<std::pair<std::shared_ptr<Fetched>, SoupMessage*>> hold(
              static_cast<std::pair<std::shared_ptr<Fetched>, SoupMessage*>*>(data));
          Fetched& out = *hold->first;
          GError* error = nullptr;
          GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), res, &error);
          if (bytes) {
            gsize size = 0;
            const char* chars = static_cast<const char*>(g_bytes_get_data(bytes, &size));
            out.body.assign(chars ? chars : "", size);
            g_bytes_unref(bytes);
            out.status = soup_message_get_status(hold->second);
            SoupMessageHeaders* headers = soup_message_get_response_headers(hold->second);
            if (const char* type = soup_message_headers_get_one(headers, "Content-Type"))
              out.contentType = type;
            if (const char* cookie = soup_message_headers_get_one(headers, "Set-Cookie"))
              out.setCookie = cookie;
          } else {
            out.error = error->message;
            g_error_free(error);
          }
          // Drops the reference handed to send, after the status and headers have been read from
          // the message. done comes last, once the rest is filled in.
          g_object_unref(hold->second);
          out.done = true;
        },
        hold);
    return result;
  }

  Fetched fetch(SoupMessage* msg) {
    auto result = send(msg);
    // On a timeout the test is marked failed but goes on, and the caller gets a result with done
    // still false and status 0.
    EXPECT_TRUE(waitUntil([&] { return result->done; }));
    return *result;
  }

  Fetched get(const std::string& url, const char* cookie = nullptr) {
    SoupMessage* msg = soup_message_new("GET", url.c_str());
    if (cookie)
      soup_message_headers_append(soup_message_get_request_headers(msg), "Cookie", cookie);
    return fetch(msg);
  }

 private:
  SoupSession* session_;
};

SoupMessage* addressRequest(const TestForum& forum) {
  // The message takes ownership of the encoded form. The fields are sent in the order given, which
  // the check of the logged body relies on.
  return soup_message_new_from_encoded_form(
      "POST", forum.url("/app/listapp.php").c_str(),
      soup_form_encode("a", "get", "system", "uwp", "v", "1.0", nullptr));
}

// gtest builds a new fixture for each test, so every test has its own forum and log. client is
// declared after forum and so is destroyed first.
class ForumTest : public ::testing::Test {
 protected:
  void SetUp() override { forum.start(); }
  TestForum forum;
  Client client;
};

TEST_F(ForumTest, AddressServiceNamesThisForumAndLogsTheForm) {
  std::vector<std::string> seen;
  forum.onRequest.connect([&](const TestForum::Request& request) { seen.push_back(request.path); });
  Fetched answer = client.fetch(addressRequest(forum));
  ASSERT_EQ(answer.status, 200u);

  // The first group stops at the bar because it can't contain one, and the second ends where the
  // next tag opens. For h|u between two tags they hold h and u.
  platform::Regex pattern(">(?<privateUrl>[^\\|]+)\\|(?<url>.+?)<");
  auto match = pattern.firstMatch(answer.body);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->group("privateUrl"), forum.host());
  EXPECT_EQ(match->group("url"), forum.url("/index.php"));

  ASSERT_EQ(forum.requests().size(), 1u);
  const TestForum::Request& logged = forum.requests()[0];
  EXPECT_EQ(logged.method, "POST");
  EXPECT_EQ(logged.path, "/app/listapp.php");
  EXPECT_EQ(logged.contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(logged.body, "a=get&system=uwp&v=1.0");
  EXPECT_EQ(seen, std::vector<std::string>{"/app/listapp.php"});
  EXPECT_EQ(forum.requestsTo("/app/listapp.php").size(), 1u);
  forum.clearRequests();
  EXPECT_TRUE(forum.requests().empty());
}

TEST_F(ForumTest, AddressAnswerIsTheTestsChoice) {
  forum.setAddressAnswer({503, "<b>h|u</b>"});
  Fetched failing = client.fetch(addressRequest(forum));
  EXPECT_EQ(failing.status, 503u);
  EXPECT_EQ(failing.body, "<b>h|u</b>");

  TestForum::Answer cut;
  // Without an HTTP answer libsoup reports an error, so the test looks at error rather than
  // status. The request is logged all the same, which makes two with the 503 one.
  cut.breakConnection = true;
  forum.setAddressAnswer(cut);
  Fetched broken = client.fetch(addressRequest(forum));
  EXPECT_FALSE(broken.error.empty());
  EXPECT_EQ(forum.requestsTo("/app/listapp.php").size(), 2u);
}

TEST_F(ForumTest, SlowAnswerLeavesTheLoopFree) {
  forum.setAddressAnswer({200, "<b>late|x</b>", 500});
  auto slow = client.send(addressRequest(forum));
  ASSERT_TRUE(waitUntil([&] { return forum.requests().size() == 1; }));  // logged on arrival

  Fetched fast = client.get(forum.url("/index.php"));
  EXPECT_EQ(fast.status, 200u);
  // Were the delay a sleep in the handler, the second request would have waited behind it and slow
  // would be done by now.
  EXPECT_FALSE(slow->done);
  ASSERT_TRUE(waitUntil([&] { return slow->done; }));
  EXPECT_EQ(slow->body, "<b>late|x</b>");
}

// Not a ForumTest, because the forum has to be destroyed in mid-test while the client lives on.
TEST(ForumLifetime, HeldAnswerEndsWithTheForum) {
  Client client;
  auto forum = std::make_unique<TestForum>();
  forum->start();
  auto held = client.send(soup_message_new("GET", forum->url("/fault/slow?ms=600000").c_str()));
  // The request must have reached the forum before the reset; otherwise the error could come from
  // a failed connect instead of a dropped answer.
  ASSERT_TRUE(waitUntil([&] { return forum->requests().size() == 1; }));
  // 600000 ms is ten minutes, so the end of the request seen below comes from the destruction and
  // not from the delay running out.
  forum.reset();
  ASSERT_TRUE(waitUntil([&] { return held->done; }));
  EXPECT_FALSE(held->error.empty());
}

TEST_F(ForumTest, PicturesAreRealAndServedAsTheirBytes) {
  for (const auto& picture : TestForum::pictures()) {
    if (picture.path == TestForum::kSlowPicture) forum.setSlowDelayMs(0);
    // Slashes stay as they are and bytes outside ASCII are percent-encoded, so a UTF-8 character
    // of three bytes becomes nine characters in the URL.
    gchar* encoded = g_uri_escape_string(picture.path.c_str(), "/", FALSE);
    Fetched served = client.get(forum.url(encoded));
    g_free(encoded);
    SCOPED_TRACE(picture.path);
    EXPECT_EQ(served.status, 200u);
    EXPECT_EQ(served.contentType, picture.contentType);
    EXPECT_EQ(served.body, forum.pictureBytes(picture.path));

    // Decoding shows that the bytes really are a picture of the stated size. The pixbuf belongs to
    // the loader, so it is read before the unref.
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    ASSERT_TRUE(gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(served.body.data()),
                                        served.body.size(), nullptr));
    ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), picture.width);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), picture.height);
    g_object_unref(loader);
  }
  EXPECT_EQ(forum.requestsTo(std::string(TestForum::kNamedPicture)).size(), 1u);
  EXPECT_EQ(client.get(forum.url(TestForum::kMissingPicture)).status, 404u);
  EXPECT_TRUE(forum.pictureBytes(TestForum::kMissingPicture).empty());
}

TEST_F(ForumTest, LoginSetsTheNamedCookieAndCookiesAreLogged) {
  forum.setLoginCookieName("pw_winduser");
  SoupMessage* login =
      soup_message_new_from_encoded_form("POST", forum.url("/login.php").c_str(),
                                         soup_form_encode("user", "测试", "pass", "x", nullptr));
  Fetched signedIn = client.fetch(login);
  EXPECT_EQ(signedIn.setCookie,
            "pw_winduser=" + std::string(TestForum::kLoginCookieValue) + "; path=/");
  EXPECT_NE(signedIn.body.find("index.php"), std::string::npos);

  Fetched thread =
      client.get(forum.url(TestForum::threadPath(101, false)), "ismob=1; hiddenface=1");
  const auto& cookies = forum.requests().back().cookies;
  EXPECT_EQ(cookies, (std::map<std::string, std::string>{{"ismob", "1"}, {"hiddenface", "1"}}));
  // With hiddenface=1 the page is the one threadHtml builds with false as its last argument, which
  // has no avatar script.
  EXPECT_EQ(thread.body, forum.threadHtml(101, false, 1, false));
  EXPECT_EQ(thread.body.find("showface('"), std::string::npos);
}

TEST_F(ForumTest, ThreadPagesCarryTheForumsMarkup) {
  for (bool html : {false, true}) {
    Fetched page = client.get(forum.url(TestForum::threadPath(205, html)));
    SCOPED_TRACE(html);
    EXPECT_EQ(page.body, forum.threadHtml(205, html));
    EXPECT_NE(page.body.find("<title>" + TestForum::threadDocumentTitle(205) + "</title>"),
              std::string::npos);
    EXPECT_NE(page.body.find("</head>"), std::string::npos);
    EXPECT_NE(page.body.find("&src='+encodeURIComponent(this.src)"), std::string::npos);
    platform::Regex avatar(
        "<SCRIPT>showface\\('<BR><span style=\"padding:10px 0;\" id=\"face[0-9]+\"><img(.*?)\\/>"
        "</span>'\\);<\\/SCRIPT>");
    EXPECT_TRUE(avatar.firstMatch(page.body));
    // The tag is matched only up to its src, so other attributes may follow.
    for (const auto& tag : forum.threadPictures(205))
      EXPECT_NE(page.body.find("<" + tag.tag + " src='" + tag.src + "'"), std::string::npos)
          << tag.src;
  }
}

}  // namespace
}  // namespace Pellora::testing
