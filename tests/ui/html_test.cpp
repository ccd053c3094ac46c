// The rewriting thread page: the fetched and rewritten threads it shows, its failures, routing,
// picture taps, opening rules, leaving and the add to the favourites.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "core/pure/navigation_parameter.h"
#include "core/pure/unix_seconds.h"
#include "platform/dialog.h"
#include "platform/settings.h"
#include "reader/openHtml.h"
#include "reader/openImage.h"
#include "tests/forum/forum.h"
#include "tests/ui/support/browse.h"
#include "tests/ui/support/favourites.h"
#include "tests/ui/support/forum_app.h"
#include "tests/ui/support/harness.h"
#include "tests/ui/support/web.h"

using namespace Pellora;
using namespace Pellora::testing;

namespace {

// Every picture element of the document as "tag|src|width|alt", one a line.
const char* const kPicturesScript =
    "Array.from(document.querySelectorAll('img, input[type=image]')).map(e => "
    "[e.tagName.toLowerCase(), e.getAttribute('src'), e.getAttribute('width'), "
    "e.getAttribute('alt')].join('|')).join('\\n')";

// Builds the text kPicturesScript should return when every picture is a placeholder: no src, width
// 30 and the original address in alt. A tag "img" with src "a.png" gives "img||30|a.png". The
// script's join() turns a missing attribute into an empty field, so an absent src and an empty one
// look the same.
std::string placeholders(const std::vector<TestForum::PictureTag>& tags) {
  std::string lines;
  for (const auto& t : tags) lines += (lines.empty() ? "" : "\n") + t.tag + "||30|" + t.src;
  return lines;
}

// A port on 127.0.0.1 that refuses connections while this lives: bound, never listening.
struct RefusingPort {
  // The port stays zero in the zeroed address, so bind() lets the system choose a free one, and
  // getsockname() reads back which it was. Holding the socket keeps other programs from taking the
  // port while the test uses it.
  RefusingPort() : fd(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
  }
  ~RefusingPort() { close(fd); }
  int fd;
  int port;
};

// Fixture for the thread page: opens it, waits until a document is shown, and reads back its text
// and the requests the forum received.
class HtmlPage : public ForumAppTest {
 protected:
  // Without a url the page is opened with no navigation parameter, which is a case of its own for
  // the page. The call is qualified because this function hides the base's template of the same
  // name.
  std::shared_ptr<openHtml> openPage(std::optional<std::string> url = std::nullopt) {
    return ForumAppTest::openPage<openHtml>("Pellora.openHtml", std::move(url));
  }
  // Waits until the page shows, from text, a document of that title and both indicators are gone.
  static bool shows(openHtml& page, const std::string& title) {
    // The title and both indicators are polled together, so a title that arrives while loading
    // still shows does not end the wait.
    const bool ok = waitUntil([&] {
      return page.web->documentTitle() == title && !page.loadingBar->get_visible() &&
             !page.loadingText->get_visible();
    });
    EXPECT_TRUE(ok) << "showing \"" << page.web->documentTitle() << "\", not \"" << title << "\"";
    // A document handed over as text leaves the source empty; one loaded by the web view itself
    // has its address there, as the Load rows of the link test expect.
    EXPECT_EQ(page.web->source(), "");
    return ok;
  }
  static std::string body(openHtml& page) {
    return evalScript(*page.web, "document.body ? document.body.innerText : ''").value_or("<none>");
  }
  // The query must match as a whole: "tid=101" does not count a request for "tid=101&page=2".
  size_t requestsFor(const std::string& path, const std::string& query) const {
    const auto requests = forum.requestsTo(path);
    return std::count_if(requests.begin(), requests.end(),
                         [&](const auto& r) { return r.query == query; });
  }
  size_t requestsFor(int tid) const {
    return requestsFor("/read.php", "tid=" + std::to_string(tid));
  }
};

// Each row opens an address, compares the document with what the forum served, and closes the page
// again, so every row starts from the main page.
TEST_F(HtmlPage, ShowsTheFetchedPageRewritten) {
  struct Row {
    std::string path;
    std::string title;  // document title without the forum's suffix
    std::string text;   // found in the body, decoded as UTF-8
    bool thread;        // the forum's thread markup: its pictures and avatar scripts
  };
  const int tid = 101;
  const std::string threadTitle = TestForum::threadDocumentTitle(tid);
  const std::string suffix(TestForum::kTitleSuffix);
  // Thread titles come from the forum with its suffix, which is cut here because the check below
  // adds it to every row. The fault pages thus have to show the suffix as well.
  const Row rows[] = {
      {TestForum::threadPath(tid, false), threadTitle.substr(0, threadTitle.size() - suffix.size()),
       "大家好，这是一个测试帖子。", true},
      {TestForum::threadPath(tid, true), threadTitle.substr(0, threadTitle.size() - suffix.size()),
       "楼主的图不错。", true},
      {"/fault/charset", "字符集测试", "这段文字其实是 UTF-8 编码的中文。", false},
      {"/fault/nocontenttype", "没有内容类型", "这个回答没有 Content-Type 头。", false},
      {"/fault/badutf8", "坏字节测试", "前面正常，后面是坏字节：\uFFFD", false},
      {"/fault/status?code=404", "出错了", "服务器返回状态 404。", false},
      {"/fault/status?code=503", "出错了", "服务器返回状态 503。", false},
  };
  startApp();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    auto page = openPage(forum.url(row.path));
    ASSERT_TRUE(shows(*page, row.title + suffix));
    EXPECT_EQ(page->thisUri, forum.url(row.path));
    EXPECT_NE(body(*page).find(row.text), std::string::npos) << body(*page);
    // Pictures are placeholders keeping their address; avatar scripts became the green dot.
    const std::vector<TestForum::PictureTag> pictures =
        row.thread
            ? forum.threadPictures(tid)
            : std::vector<TestForum::PictureTag>{{"img", std::string(TestForum::kSmallPicture),
                                                  std::string(TestForum::kSmallPicture)}};
    // A page that is not a thread has a single picture, the small one, whose address must have
    // moved from src to alt.
    EXPECT_EQ(evalScript(*page->web, kPicturesScript), placeholders(pictures));
    // Joins the text of all green font elements, one dot for each avatar script: four in a thread,
    // none elsewhere.
    EXPECT_EQ(evalScript(*page->web,
                         "Array.from(document.querySelectorAll('font[color=green]'))"
                         ".map(f => f.textContent).join('')"),
              row.thread ? "●●●●" : "");
    // The document is shown from text and has no address of its own, so the base element is what
    // lets its relative links resolve against the forum.
    EXPECT_EQ(evalScript(*page->web, "document.querySelector('base').getAttribute('href')"),
              "http://" + forum.host() + "/");
    // One screenshot is enough, so it is taken for the first row only, once the web view has
    // painted.
    if (row.path == TestForum::threadPath(tid, false)) {
      ASSERT_TRUE(waitForPaint(*page->web));
      harness->screenshot("rewritten-thread");
    }
    harness->click("goClose");
    ASSERT_TRUE(harness->waitForPage("Pellora.MainPage"));
  }
  // Nothing asked for a picture: placeholders load none.
  for (const auto& r : forum.requests())
    EXPECT_EQ(r.path.find("/pics/"), std::string::npos) << r.path;
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

TEST_F(HtmlPage, AFailedFetchShowsTheFailureTextAndRefreshTriesTheSameAddress) {
  startApp();
  // Lives to the end of the test, so the port keeps refusing while the page tries it.
  RefusingPort refusing;
  const std::string refused =
      "http://127.0.0.1:" + std::to_string(refusing.port) + "/read.php?tid=101";
  auto page = openPage(refused);
  std::string seen;
  // `seen` keeps the last text read, so a timeout reports what the page really showed.
  EXPECT_TRUE(waitUntil([&] { return (seen = body(*page)).rfind("页面载入出错", 0) == 0; }))
      << seen;
  EXPECT_GT(seen.size(), std::string("页面载入出错").size());  // the error's message follows
  EXPECT_TRUE(waitUntil([&] { return !page->loadingText->get_visible(); }));
  // The address survives the failure; it is what a refresh has to fetch again.
  EXPECT_EQ(page->thisUri, refused);
  harness->click("goClose");
  ASSERT_TRUE(harness->waitForPage("Pellora.MainPage"));

  // The forum takes the request and closes the connection without an answer.
  page = openPage(forum.url("/fault/broken"));
  // Exactly one request before the refresh, so the second one counted below can only come from the
  // click.
  ASSERT_TRUE(waitUntil([&] { return forum.requestsTo("/fault/broken").size() == 1; }));
  EXPECT_TRUE(waitUntil([&] {
    return !page->loadingText->get_visible() && body(*page).rfind("页面载入出错", 0) == 0;
  }));
  harness->click("goRefresh");
  // Checked without waiting: the click itself must bring the indicator back before the fetch has
  // an answer.
  EXPECT_TRUE(page->loadingText->get_visible());
  EXPECT_TRUE(waitUntil([&] { return forum.requestsTo("/fault/broken").size() == 2; }));
  // The text is the same as after the first failure, so it proves nothing alone. The second
  // request and the hidden indicator show that the refresh has run its course.
  EXPECT_TRUE(waitUntil([&] {
    return !page->loadingText->get_visible() && body(*page).rfind("页面载入出错", 0) == 0;
  }));
  EXPECT_EQ(page->thisUri, forum.url("/fault/broken"));
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

// Clicks links inside a shown thread and checks which of three things follows: the page fetches
// the thread itself, leaves for the main page, or lets the web view load the address unchanged.
TEST_F(HtmlPage, ThreadLinksAreFetchedInPlaceBoardLinksLeaveOthersLoadUnchanged) {
  enum Action { Fetch, Leave, Load };
  struct Row {
    std::string href;
    Action action;
    int tid;  // the thread fetched
  };
  const Row rows[] = {
      {"read.php?tid=102&from=index.php", Fetch, 102},  // the thread test comes first
      {TestForum::threadPath(203, true), Fetch, 203},
      {"/index.php", Leave, 0},
      {"/thread0806.php?fid=2", Leave, 0},
      {"/Index.php", Load, 0},  // case-sensitive
      {"/profile.php?uid=2", Load, 0},
  };
  startApp();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.href);
    auto page = openPage(threadUrl(101));
    ASSERT_TRUE(shows(*page, TestForum::threadDocumentTitle(101)));
    // The link is added to the document by script, so addresses that the thread does not contain
    // can be tried too. The returned 'ok' shows that the script ran to its end.
    const std::string script = "(() => { const a = document.createElement('a'); a.href = '" +
                               row.href +
                               "'; document.body.appendChild(a); a.click(); return 'ok'; })()";
    ASSERT_EQ(evalScript(*page->web, script), "ok");
    // Works out what the link resolves to against the forum's root: "read.php?tid=102" and
    // "/read.php?tid=102" both end up under "/read.php".
    const std::string absolute = forum.url(row.href[0] == '/' ? row.href : "/" + row.href);
    switch (row.action) {
      case Fetch:
        EXPECT_TRUE(shows(*page, TestForum::threadDocumentTitle(row.tid)));
        EXPECT_EQ(page->thisUri, absolute);
        EXPECT_EQ(evalScript(*page->web, kPicturesScript),
                  placeholders(forum.threadPictures(row.tid)));
        break;
      case Leave:
        EXPECT_TRUE(harness->waitForPage("Pellora.MainPage"));
        // Leaving must also drop the page from the frame's cache, so the next row gets a new one.
        EXPECT_FALSE(harness->frame().isKept("Pellora.openHtml"));
        // Goes on with the next row: the main page is already showing, so the checks and the close
        // after the switch do not apply.
        continue;
      case Load:
        EXPECT_TRUE(waitUntil(
            [&] { return page->web->source() == absolute && !page->loadingBar->get_visible(); }));
        // The web view moved on by itself, so the page still names the thread it fetched last.
        EXPECT_EQ(page->thisUri, threadUrl(101));
        break;
    }
    // Fetch and Load both happen in place: the frame still shows the same page object.
    EXPECT_EQ(harness->page(), page);
    harness->click("goClose");
    ASSERT_TRUE(harness->waitForPage("Pellora.MainPage"));
  }

  // A link of the shown thread itself: its next page, fetched and rewritten in place.
  auto page = openPage(threadUrl(101));
  ASSERT_TRUE(shows(*page, TestForum::threadDocumentTitle(101)));
  ASSERT_TRUE(clickLink(*page->web, "a[href*='page=2']"));
  // Both pages of the thread have the same title, so shows() alone would succeed at once on the
  // old document. The request is waited for first.
  ASSERT_TRUE(waitUntil([&] { return requestsFor("/read.php", "tid=101&page=2") == 1; }));
  ASSERT_TRUE(shows(*page, TestForum::threadDocumentTitle(101)));
  EXPECT_EQ(page->thisUri, threadUrl(101, false, 2));
  EXPECT_EQ(evalScript(*page->web, kPicturesScript), placeholders(forum.threadPictures(101, 2)));
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

TEST_F(HtmlPage, APlaceholderTapOpensTheViewerWithThePictureAddress) {
  startApp();
  auto page = openPage(threadUrl(101));
  ASSERT_TRUE(shows(*page, TestForum::threadDocumentTitle(101)));
  // The first picture and the picture button of the second post, whose address holds escapes.
  const auto pictures = forum.threadPictures(101);
  for (const auto& picture : {pictures[0], pictures[2]}) {
    SCOPED_TRACE(picture.src);
    // Counted before the tap, so the check after it can demand exactly one new request for the
    // viewer; a tap handled twice would give two.
    const size_t asked = std::count(harness->requestedPages.begin(), harness->requestedPages.end(),
                                    "Pellora.openImage");
    // Finds the element by its alt text, since a placeholder keeps the picture's address there and
    // not in src.
    const std::string tap = "(() => { const e = Array.from(document.querySelectorAll('" +
                            picture.tag + "')).find(e => e.getAttribute('alt') === '" +
                            picture.src + "'); e.click(); return 'ok'; })()";
    ASSERT_EQ(evalScript(*page->web, tap), "ok");
    ASSERT_TRUE(harness->waitForPage("Pellora.openImage"));
    EXPECT_EQ(std::count(harness->requestedPages.begin(), harness->requestedPages.end(),
                         "Pellora.openImage"),
              asked + 1);
    auto image = harness->pageAs<openImage>();
    // The shown text has no address of its own: the picture page names "about:blank".
    EXPECT_EQ(image->thisUrl, forum.url(TestForum::picturePagePath("about:blank", picture.src)));
    EXPECT_EQ(image->imageUrl, picture.src);
    harness->click("goBack");
    ASSERT_TRUE(harness->waitForPage("Pellora.openHtml"));
    // The thread page was kept while the viewer was open, so coming back shows the same object and
    // the thread is fetched only once.
    EXPECT_EQ(harness->pageAs<openHtml>(), page);
  }
  EXPECT_EQ(requestsFor(101), 1u);
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

// Follows one page object through repeated visits. The request counts at the end show which visits
// opened something: threads 101, 102 and 203 are each fetched exactly once.
TEST_F(HtmlPage, OpensTheParameterOrOpenThreadUrlAndComingBackOpensNothing) {
  platform::LocalSettings::current().insert("openThreadUrl", threadUrl(101));
  startApp();
  // Made with the parameter: "openThreadUrl" is not read.
  auto page = openPage(threadUrl(102));
  ASSERT_TRUE(shows(*page, TestForum::threadDocumentTitle(102)));
  EXPECT_EQ(requestsFor(101), 0u);
  // Closing drops the page, so the next openPage makes a new one. The visits after that leave
  // through Navigate, which keeps it.
  harness->click("goClose");
  ASSERT_TRUE(harness->waitForPage("Pellora.MainPage"));

  // Made without it: "openThreadUrl".
  page = openPage();
  ASSERT_TRUE(shows(*page, TestForum::threadDocumentTitle(101)));
  EXPECT_EQ(page->thisUri, threadUrl(101));

  // The kept page handed a new parameter opens it.
  harness->frame().Navigate("Pellora.MainPage");
  ASSERT_TRUE(harness->waitForPage("Pellora.MainPage"));
  // The same object comes back, so the new address reaches it through the navigation and not
  // through its construction.
  EXPECT_EQ(openPage(threadUrl(203)), page);
  ASSERT_TRUE(shows(*page, TestForum::threadDocumentTitle(203)));
  EXPECT_EQ(page->thisUri, threadUrl(203));

  // Reached again without the parameter, or by going back: nothing is opened.
  harness->frame().Navigate("Pellora.MainPage");
  ASSERT_TRUE(harness->waitForPage("Pellora.MainPage"));
  // The setting still names thread 101, yet a kept page reached without a parameter must not read
  // it again.
  EXPECT_EQ(openPage(), page);
  // Checked at once: a fetch started by the navigation would have the indicator showing.
  EXPECT_FALSE(page->loadingText->get_visible());
  harness->frame().Navigate("Pellora.MainPage");
  ASSERT_TRUE(harness->waitForPage("Pellora.MainPage"));
  harness->frame().GoBack();
  ASSERT_TRUE(harness->waitForPage("Pellora.openHtml"));
  EXPECT_EQ(harness->pageAs<openHtml>(), page);
  EXPECT_FALSE(page->loadingText->get_visible());
  // A script answered by the shown document: nothing new started before it.
  EXPECT_EQ(evalScript(*page->web, "document.title"), TestForum::threadDocumentTitle(203));
  EXPECT_EQ(requestsFor(101), 1u);
  EXPECT_EQ(requestsFor(102), 1u);
  EXPECT_EQ(requestsFor(203), 1u);
  // Opening the thread leaves the setting as it was.
  EXPECT_EQ(platform::LocalSettings::current().lookup("openThreadUrl"), threadUrl(101));
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

// Runs the same steps for both commands. With no document to go back to, "goBack" has to leave the
// page just as "goClose" does.
TEST_F(HtmlPage, BackWithoutHistoryLeavesAsCloseDoes) {
  startApp();
  for (const char* command : {"goClose", "goBack"}) {
    SCOPED_TRACE(command);
    const size_t depth = harness->frame().BackStackDepth();
    // Only a weak reference is held, since a shared one would keep the page alive and the expiry
    // check below could never pass. Until the page is left, the frame owns it and lock() succeeds.
    std::weak_ptr<openHtml> left = openPage(threadUrl(101));
    ASSERT_TRUE(shows(*left.lock(), TestForum::threadDocumentTitle(101)));
    harness->click(command);
    ASSERT_TRUE(harness->waitForPage("Pellora.MainPage"));
    // Leaving goes back in the frame's history, so the depth returns to its value before the page
    // was opened.
    EXPECT_EQ(harness->frame().BackStackDepth(), depth);
    EXPECT_FALSE(harness->frame().isKept("Pellora.openHtml"));
    // Polled because the last reference may be released only after the main page is showing.
    EXPECT_TRUE(waitUntil([&] { return left.expired(); }));
  }
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

TEST_F(HtmlPage, TheAddWritesTheRecordOfTheFetchedThread) {
  startApp();
  const std::string path = TestForum::threadPath(101, false);
  const std::string port = std::to_string(forum.port());
  // A host in capitals is the same host: the stored address leaves it out all the same.
  for (const std::string& url : {threadUrl(101), "HTTP://LocalHost:" + port + path}) {
    SCOPED_TRACE(url);
    // Starts each pass without a favourites file, so the final comparison can expect a single
    // record.
    std::remove(favPath().c_str());
    auto page = openPage(url);
    ASSERT_TRUE(shows(*page, TestForum::threadDocumentTitle(101)));
    // Taken before the click and again after the dialog is gone, so the record's id, a time in
    // seconds, must lie between the two.
    const int64_t before = unixSeconds();
    harness->click("goAddFav");
    auto* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->content(), "收藏成功");
    dialog->dismiss();
    // Waits for the dialog to be gone, so the next pass cannot find this one still open.
    EXPECT_TRUE(waitUntil([] { return platform::MessageDialog::openDialogs().empty(); }));
    const int64_t after = unixSeconds();

    std::string bytes;
    // The file may be written after the dialog appears, so it is polled; a missing file and an
    // empty one both count as not written yet.
    ASSERT_TRUE(waitUntil([&] { return !(bytes = favBytes().value_or("")).empty(); }));
    const std::string title = TestForum::threadDocumentTitle(101);
    // The record as stored: "***" stands in place of host and port, the title has lost the forum's
    // suffix, and the line ends in "\r\n".
    const std::string line = "<QX;Fav>http://***/read.php?tid=101<QX;Fav>" +
                             title.substr(0, title.size() - TestForum::kTitleSuffix.size()) +
                             "\r\n";
    // The id is everything before the first '<': "1700000000<QX;Fav>..." gives 1700000000.
    const size_t cut = bytes.find('<');
    ASSERT_NE(cut, std::string::npos) << bytes;
    const int32_t id = std::stoi(bytes.substr(0, cut));
    EXPECT_GE(id, before);
    EXPECT_LE(id, after);
    // Compares the whole file, so a second record or stray bytes after the line would fail too.
    EXPECT_EQ(bytes, std::to_string(id) + line);
    harness->click("goClose");
    ASSERT_TRUE(harness->waitForPage("Pellora.MainPage"));
  }
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

}  // namespace
