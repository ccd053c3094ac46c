// The plain thread page: which address it opens, its routing, picture taps, leaving and commands.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/pure/navigation_parameter.h"
#include "platform/launcher.h"
#include "platform/settings.h"
#include "reader/MainPage.h"
#include "reader/openImage.h"
#include "reader/openThread.h"
#include "tests/forum/forum.h"
#include "tests/ui/support/browse.h"
#include "tests/ui/support/forum_app.h"
#include "tests/ui/support/harness.h"
#include "tests/ui/support/web.h"

using namespace Pellora;
using namespace Pellora::testing;

namespace {

// Narrows the fixture to the openThread page: opening it, waiting for its address, counting the
// forum's requests and reading the text shown.
class ThreadPage : public ForumAppTest {
 protected:
  // The recorder is static and may hold references to a test's local variables, so it must not
  // stay set after the test.
  void TearDown() override { platform::Launcher::setRecorder({}); }
  // Hides the base template of the same name. Without an address the page is navigated to with an
  // empty parameter.
  std::shared_ptr<openThread> openPage(std::optional<std::string> url = std::nullopt) {
    return ForumAppTest::openPage<openThread>("Pellora.openThread", std::move(url));
  }
  // Waits until the page shows that address, loaded.
  static bool shows(openThread& page, const std::string& url) {
    // Both conditions are needed: the address can match while the document is still loading, and
    // the bar can be hidden while the former address is still there.
    const bool ok =
        waitUntil([&] { return page.web->source() == url && !page.loadingBar->get_visible(); });
    EXPECT_TRUE(ok) << "showing \"" << page.web->source() << "\", not \"" << url << "\"";
    return ok;
  }
  // Compares the whole query, so requestsFor(101) counts "tid=101" but not "tid=101&page=2"; the
  // latter needs "&page=2" as `more`.
  size_t requestsFor(int tid, const std::string& more = "") const {
    const auto requests = forum.requestsTo("/read.php");
    return std::count_if(requests.begin(), requests.end(), [&](const auto& r) {
      return r.query == "tid=" + std::to_string(tid) + more;
    });
  }
  static std::string body(openThread& page) {
    return evalScript(*page.web, "document.body ? document.body.innerText : ''").value_or("<none>");
  }
};

// Three openings, each on a new page: by the setting alone, by a parameter that wins over the
// setting, and by an address that the web view rewrites.
TEST_F(ThreadPage, ANewPageOpensTheParameterElseOpenThreadUrl) {
  platform::LocalSettings::current().insert("openThreadUrl", threadUrl(101));
  startApp();
  auto page = openPage();
  ASSERT_TRUE(shows(*page, threadUrl(101)));
  EXPECT_EQ(page->thisUri, threadUrl(101));
  // Closing drops the page, so the next openPage builds a new one instead of reusing it.
  harness->click("goClose");
  ASSERT_TRUE(harness->waitForPage("Pellora.MainPage"));

  page = openPage(threadUrl(102, true));
  ASSERT_TRUE(shows(*page, threadUrl(102, true)));
  EXPECT_EQ(page->thisUri, threadUrl(102, true));
  EXPECT_EQ(requestsFor(101), 1u);  // "openThreadUrl" was not opened again
  EXPECT_EQ(platform::LocalSettings::current().lookup("openThreadUrl"), threadUrl(101));

  // Scheme and host in capitals: thisUri is the address as the web view gives it.
  harness->click("goClose");
  ASSERT_TRUE(harness->waitForPage("Pellora.MainPage"));
  const std::string port = std::to_string(forum.port());
  const std::string path = TestForum::threadPath(103, false);
  page = openPage("HTTP://LocalHost:" + port + path);
  ASSERT_TRUE(shows(*page, "http://localhost:" + port + path));
  EXPECT_EQ(page->thisUri, "http://localhost:" + port + path);
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

// Navigating forward to another page keeps the thread page, unlike goClose. The same object must
// then serve both a new parameter and a plain return.
TEST_F(ThreadPage, AKeptPageOpensANewParameterAndComingBackOpensNothing) {
  startApp();
  auto page = openPage(threadUrl(101));
  ASSERT_TRUE(shows(*page, threadUrl(101)));
  harness->frame().Navigate("Pellora.MainPage");
  ASSERT_TRUE(harness->waitForPage("Pellora.MainPage"));

  // Equal pointers prove that the kept page was reused.
  EXPECT_EQ(openPage(threadUrl(203)), page);
  ASSERT_TRUE(shows(*page, threadUrl(203)));
  EXPECT_EQ(page->thisUri, threadUrl(203));

  harness->frame().Navigate("Pellora.MainPage");
  ASSERT_TRUE(harness->waitForPage("Pellora.MainPage"));
  harness->frame().GoBack();
  ASSERT_TRUE(harness->waitForPage("Pellora.openThread"));
  EXPECT_EQ(harness->pageAs<openThread>(), page);
  // A script answered by the shown document: nothing new started before it.
  EXPECT_EQ(evalScript(*page->web, "document.title"), TestForum::threadDocumentTitle(203));
  EXPECT_EQ(page->web->source(), threadUrl(203));
  EXPECT_FALSE(page->loadingBar->get_visible());
  // One request in all: the return by GoBack did not fetch the thread again.
  EXPECT_EQ(requestsFor(203), 1u);
}

// Covers a missing parameter with no setting behind it, and a parameter that is text but no
// address.
TEST_F(ThreadPage, WithoutAnAddressItSaysSoAndStillCloses) {
  startApp();
  for (const std::optional<std::string>& url :
       {std::optional<std::string>(), std::optional<std::string>("不是地址")}) {
    SCOPED_TRACE(url.value_or("<no parameter, no openThreadUrl>"));
    auto page = openPage(url);
    std::string seen;
    // The assignment inside the predicate keeps the last text read, so a timeout reports what was
    // on the page.
    EXPECT_TRUE(waitUntil([&] { return (seen = body(*page)) == "没有可以打开的帖子地址。"; }))
        << seen;
    EXPECT_TRUE(waitUntil([&] { return !page->loadingBar->get_visible(); }));
    harness->click("goClose");
    ASSERT_TRUE(harness->waitForPage("Pellora.MainPage"));
  }
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

TEST_F(ThreadPage, LinksToTheIndexOrABoardLeaveAndOthersLoadInPlace) {
  // `leaves` tells whether a click on the link ends the thread page. Those that leave contain
  // index.php or thread0806.php once escapes are decoded: %69 is "i", so "/%69ndex.php" reads as
  // "/index.php".
  struct Row {
    const char* href;
    bool leaves;
  };
  const Row rows[] = {
      {"/index.php", true},
      {"/thread0806.php?fid=2", true},
      {"/profile.php?uid=1&back=index.php", true},  // anywhere, also in the query
      {"/%69ndex.php", true},                       // the display text decides
      {"/Index.php", false},                        // case-sensitive
      {"/read.php?tid=101&page=2", false},
      {"/htm_data/1/1612/103.html", false},
      {"/profile.php?uid=2", false},
  };
  startApp();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.href);
    // Each row starts from thread 101 again, whether the row before left the page or loaded
    // something else in it.
    auto page = openPage(threadUrl(101));
    ASSERT_TRUE(shows(*page, threadUrl(101)));
    // Clicking a link inside the document makes the navigation come from the content, as a tap
    // does. The href stands in single quotes, so a row must not contain one.
    const std::string script =
        std::string("(() => { const a = document.createElement('a'); a.href = '") + row.href +
        "'; document.body.appendChild(a); a.click(); return 'ok'; })()";
    ASSERT_EQ(evalScript(*page->web, script), "ok");
    if (row.leaves) {
      EXPECT_TRUE(harness->waitForPage("Pellora.MainPage"));
      EXPECT_FALSE(harness->frame().isKept("Pellora.openThread"));
    } else {
      EXPECT_TRUE(shows(*page, forum.url(row.href)));
      EXPECT_EQ(harness->page(), page);
      EXPECT_EQ(page->thisUri, threadUrl(101));  // in-place loads leave it
    }
  }
}

// Contrasts two requests for a new window: a picture address opens the viewer within the app,
// another address goes to the launcher.
TEST_F(ThreadPage, APictureTapOpensTheViewerWithTheWholeAbsoluteText) {
  std::vector<std::string> launched;
  platform::Launcher::setRecorder([&](const std::string& uri) {
    launched.push_back(uri);
    return true;
  });
  startApp();
  auto page = openPage(threadUrl(101));
  ASSERT_TRUE(shows(*page, threadUrl(101)));
  std::vector<bool> handled;
  // Connected after the page has opened, so that the slot reads the flag as the page's own handler
  // left it.
  page->web->NewWindowRequested.connect(
      [&](platform::NewWindowRequestedEventArgs& e) { handled.push_back(e.handled); });

  // The picture button of the second post: its address holds escapes, which the picture page
  // address carries escaped once more.
  const auto pictures = forum.threadPictures(101);
  // Makes sure that the third picture is the one that the selector below clicks, since the
  // expected address is built from it.
  ASSERT_EQ(pictures[2].tag, "input");
  ASSERT_TRUE(clickLink(*page->web, "input[type=image]"));
  ASSERT_TRUE(harness->waitForPage("Pellora.openImage"));
  EXPECT_EQ(harness->pageAs<openImage>()->thisUrl,
            forum.url(TestForum::picturePagePath(threadUrl(101), pictures[2].src)));
  EXPECT_EQ(handled, std::vector<bool>{true});

  harness->click("goBack");
  ASSERT_TRUE(harness->waitForPage("Pellora.openThread"));
  EXPECT_EQ(harness->pageAs<openThread>(), page);
  // The comma expression gives 'ok' as the script's value instead of the window object. The
  // relative address resolves against the thread's own, hence "/profile.php?uid=2" below.
  EXPECT_EQ(evalScript(*page->web, "window.open('profile.php?uid=2'), 'ok'"), "ok");
  // The request can arrive after the script has answered, so its entry is waited for before it is
  // read.
  ASSERT_TRUE(waitUntil([&] { return handled.size() == 2; }));
  EXPECT_FALSE(handled[1]);
  EXPECT_TRUE(waitUntil([&] { return launched.size() == 1; }));
  EXPECT_EQ(launched, std::vector<std::string>{forum.url("/profile.php?uid=2")});
  EXPECT_EQ(harness->page(), page);
}

// Runs the three commands on a page whose web view has no earlier document, where goBack has to
// leave the page just as goClose does.
TEST_F(ThreadPage, CloseBackWithoutHistoryAndMainEndTheKeptPage) {
  startApp();
  for (const char* command : {"goClose", "goBack", "goMain"}) {
    SCOPED_TRACE(command);
    // Taken before the thread opens. From a depth of 0, opening makes it 1; goMain then makes it
    // 2, while goClose and goBack return it to 0.
    const size_t depth = harness->frame().BackStackDepth();
    // A weak pointer, since a strong one held here would keep the page alive and the expiry check
    // below could not succeed.
    std::weak_ptr<openThread> left = openPage(threadUrl(101));
    ASSERT_TRUE(shows(*left.lock(), threadUrl(101)));
    harness->click(command);
    ASSERT_TRUE(harness->waitForPage("Pellora.MainPage"));
    // goMain goes forward to the address page; the others go back one page.
    EXPECT_EQ(harness->frame().BackStackDepth(),
              std::string(command) == "goMain" ? depth + 2 : depth);
    EXPECT_FALSE(harness->frame().isKept("Pellora.openThread"));
    EXPECT_TRUE(waitUntil([&] { return left.expired(); }));
  }
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

// With web history present, back and forward move within the web view and the app's page stays;
// thisUri keeps the address it was opened with.
TEST_F(ThreadPage, GoBackAndForwardWalkTheWebHistoryFirst) {
  startApp();
  auto page = openPage(threadUrl(101));
  ASSERT_TRUE(shows(*page, threadUrl(101)));
  harness->click("goForward");  // no forward history: nothing
  ASSERT_TRUE(clickLink(*page->web, "a[href*='page=2']"));
  ASSERT_TRUE(shows(*page, threadUrl(101, false, 2)));
  harness->click("goBack");
  ASSERT_TRUE(shows(*page, threadUrl(101)));
  harness->click("goForward");
  ASSERT_TRUE(shows(*page, threadUrl(101, false, 2)));
  // Counted just before the refresh and compared as a difference, so it does not matter whether
  // going forward fetched page 2 again.
  const size_t before = requestsFor(101, "&page=2");
  harness->click("goRefresh");
  // The new request is awaited first, because shows() would already hold for the document from
  // before the refresh.
  EXPECT_TRUE(waitUntil([&] { return requestsFor(101, "&page=2") == before + 1; }));
  ASSERT_TRUE(shows(*page, threadUrl(101, false, 2)));
  EXPECT_EQ(harness->page(), page);
  EXPECT_EQ(page->thisUri, threadUrl(101));
}

}  // namespace
