// The thread list: the board loaded from "openListUrl", thread taps, links, commands.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/settings.h"
#include "reader/ThreadPageBase.h"
#include "reader/openIndex.h"
#include "reader/openList.h"
#include "tests/forum/forum.h"
#include "tests/ui/support/browse.h"
#include "tests/ui/support/forum_app.h"
#include "tests/ui/support/harness.h"
#include "tests/ui/support/web.h"

using namespace Pellora;
using namespace Pellora::testing;

namespace {

// Runs the whole app against a local test forum: the fixture opens the board index, clicks a board
// link and keeps the list page that comes up, and the tests then click links and buttons. They
// judge the outcome by the pages requested of the frame, the requests that reached the forum and
// the stored settings. startApp has to run before openBoard, which clicks in the index's web view
// and then sets `list`. Both pages are held by shared pointers, so a test can still look into a
// page after the frame has let go of it.
class ThreadList : public ForumAppTest {
 protected:
  // "autoUrl" is stored before a test starts the app, because with "1" the app opens on the board
  // index, and startApp takes its first page as an openIndex.
  void SetUp() override {
    ForumAppTest::SetUp();
    set("autoUrl", "1");
  }
  static void set(const std::string& key, const std::string& value) {
    platform::LocalSettings::current().insert(key, value);
  }
  // A key that was never stored gives nullopt, which equals no string, so comparing the result
  // with an address also checks that the key is there.
  static std::optional<std::string> setting(const std::string& key) {
    return platform::LocalSettings::current().lookup(key);
  }
  void startApp() {
    ForumAppTest::startApp("Pellora.openIndex");
    index = harness->pageAs<openIndex>();
    // Five links in the document mean that the index has been built and openBoard has something to
    // click.
    ASSERT_TRUE(waitForScript(*index->web, "document.querySelectorAll('#boards a').length", "5"));
  }
  // Opens board `fid` from the board index and waits for its first page.
  void openBoard(int fid) {
    // The selector matches the whole href, so fid=1 cannot hit a link such as "fid=1&page=2".
    ASSERT_TRUE(clickLink(*index->web, "a[href='thread0806.php?fid=" + std::to_string(fid) + "']"));
    ASSERT_TRUE(harness->waitForPage("Pellora.openList"));
    // Each call replaces `list`. A test that compares the page before and after a second board has
    // to keep its own copy or compare before calling again.
    list = harness->pageAs<openList>();
    ASSERT_TRUE(shows(TestForum::boardTitle(fid)));
  }
  // The title is shown and, when `loaded`, the page has reported its content loaded.
  bool shows(const std::string& title, bool loaded = true) {
    // Title and loading bar are polled in one condition, since the title can be there while the
    // page is still loading. With `loaded` false the bar is ignored.
    const bool ok = waitUntil([&] {
      return list->web->documentTitle() == title && !(loaded && list->loadingBar->get_visible());
    });
    // Failure is recorded here with the title found at the end of the wait; the returned value
    // lets the caller stop with an ASSERT.
    EXPECT_TRUE(ok) << "showing \"" << list->web->documentTitle() << "\", not \"" << title << "\"";
    return ok;
  }
  // Only the latest request counts. It is waited for because a click in the web view takes effect
  // through the main loop, after the click helper may have returned.
  bool requested(const std::string& page) {
    return waitUntil(
        [&] { return !harness->requestedPages.empty() && harness->requestedPages.back() == page; });
  }
  // Counts what has arrived so far, without waiting. The query is compared whole, so "fid=1"
  // leaves out "fid=1&page=2".
  size_t boardRequests(const std::string& query) {
    const auto requests = forum.requestsTo("/thread0806.php");
    return std::count_if(requests.begin(), requests.end(),
                         [&](const auto& r) { return r.query == query; });
  }

  // From now on, notes the page shown as each request for the path (and query) arrives.
  void watchRequestsFor(const std::string& pathAndQuery) {
    // The type name of the page on screen at that moment tells which page asked. The "?" is added
    // only for a query that is not empty, so a bare path such as "/index.php" compares as it
    // stands.
    watch_ = forum.onRequest.connect([this, pathAndQuery](const TestForum::Request& r) {
      if (r.path + (r.query.empty() ? "" : "?" + r.query) == pathAndQuery)
        shownAtRequest.push_back(harness->page()->typeName());
    });
  }
  // Waits until the thread page shown has loaded thread `tid`.
  bool threadShown(int tid) {
    // Works for both kinds of thread page through their common base. If another page is shown, the
    // result is false at once with no wait, so callers wait for the page first.
    auto thread = harness->pageAs<ThreadPageBase>();
    return thread && waitUntil([&] {
             return thread->web->documentTitle() == TestForum::threadDocumentTitle(tid) &&
                    !thread->loadingBar->get_visible();
           });
  }
  // The slot captures the fixture and reads its harness, so it must be cut off before they go. In
  // a test that watched nothing the connection is empty and this does nothing.
  void TearDown() override { watch_.disconnect(); }

  std::shared_ptr<openIndex> index;
  // Keeps the page alive after the frame drops it, which is how tests can see whether its web view
  // was blanked.
  std::shared_ptr<openList> list;
  // One entry for each matching request, so comparing it with a one-element vector checks who
  // asked and that it was asked once.
  std::vector<std::string> shownAtRequest;

 private:
  sigc::connection watch_;
};

struct ThreadCase {
  const char* name;
  // nullopt leaves the key unset, which is a different case from storing an empty string.
  std::optional<std::string> disPic;
  bool html;
  const char* page;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct; failures then show the case name instead of raw bytes.
void PrintTo(const ThreadCase& c, std::ostream* os) {
  *os << c.name;
}

class ListThread : public ThreadList, public ::testing::WithParamInterface<ThreadCase> {};

TEST_P(ListThread, AThreadTapStoresItsAddressAndOpensThePageThatDisPicChooses) {
  const auto& c = GetParam();
  startApp();
  openBoard(1);
  if (c.disPic) set("disPic", *c.disPic);  // read at the tap
  const int tid = TestForum::threadsOn(1).front();
  const std::string threadPath = TestForum::threadPath(tid, c.html);
  // Taken before the tap and compared at the end, to show that the list's own web view did not
  // follow the link.
  const std::string boardAddress = list->web->source();
  // Has to be connected before the click, or the request could arrive unnoticed.
  watchRequestsFor(threadPath);
  ASSERT_TRUE(clickLink(*list->web, c.html ? "a[href$='.html']" : "a[href^='read.php']"));
  EXPECT_TRUE(requested(c.page));
  // The link in the page is relative; what is stored is the full address, with the forum's host.
  EXPECT_EQ(setting("openThreadUrl"), forum.url(threadPath));
  ASSERT_TRUE(harness->waitForPage(c.page));
  ASSERT_TRUE(threadShown(tid));
  // The thread page asked for the thread once; the list's web view never did.
  EXPECT_EQ(shownAtRequest, std::vector<std::string>{c.page});
  EXPECT_EQ(list->web->source(), boardAddress);
  EXPECT_FALSE(list->loadingBar->get_visible());
  EXPECT_TRUE(harness->frame().isKept("Pellora.openList"));
}

// Unset and empty "disPic" both lead to openThread and "1" leads to openHtml. Both address forms
// appear on each side, so the form of the address is shown not to matter.
INSTANTIATE_TEST_SUITE_P(DisPic, ListThread,
                         ::testing::Values(ThreadCase{"UnsetRead", std::nullopt, false,
                                                      "Pellora.openThread"},
                                           ThreadCase{"OffHtml", "", true, "Pellora.openThread"},
                                           ThreadCase{"OnRead", "1", false, "Pellora.openHtml"},
                                           ThreadCase{"OnHtml", "1", true, "Pellora.openHtml"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThreadList, AnIndexLinkClosesTheListAndReturnsToTheBoardIndex) {
  startApp();
  openBoard(2);
  ASSERT_TRUE(clickLink(*list->web, "a[href='index.php']"));
  ASSERT_TRUE(harness->waitForPage("Pellora.openIndex"));
  // Compares pointers: the index that was there before came back, not a new one of the same type.
  EXPECT_EQ(harness->page(), index);
  EXPECT_FALSE(harness->frame().isKept("Pellora.openList"));
  // The link names index.php, yet the forum is never asked for it: the tap is turned into a return
  // to the kept page.
  EXPECT_TRUE(forum.requestsTo("/index.php").empty());
  EXPECT_TRUE(waitUntil([&] { return list->web->source().empty(); }));  // blanked

  ASSERT_TRUE(clickLink(*index->web, "a[href='thread0806.php?fid=3']"));
  ASSERT_TRUE(harness->waitForPage("Pellora.openList"));
  // `list` still owns the old page here, so its memory cannot have been reused and different
  // pointers do mean different pages.
  EXPECT_NE(harness->pageAs<openList>(), list);  // the next board opens in a new list page
}

// The web view's history grows to board page 1, board page 2, profile. The buttons then walk back
// to 2, back to 1, forward to 2 and back to 1, and one more step back leaves the list.
TEST_F(ThreadList, OtherLinksLoadInPlaceAndGoBackWalksTheHistoryThenCloses) {
  startApp();
  openBoard(1);
  ASSERT_TRUE(clickLink(*list->web, "a[href*='page=2']"));
  ASSERT_TRUE(shows(TestForum::boardTitle(1, 2)));
  EXPECT_EQ(boardRequests("fid=1&page=2"), 1u);
  ASSERT_TRUE(clickLink(*list->web, "a[href^='profile.php']"));
  ASSERT_TRUE(waitUntil([&] { return !forum.requestsTo("/profile.php").empty(); }));
  EXPECT_TRUE(waitForScript(*list->web, "document.querySelector('h1').textContent", "用户资料"));
  EXPECT_EQ(harness->page(), list);

  // Pages the web view restores from its page cache: their title tells them.
  harness->click("goBack");
  ASSERT_TRUE(shows(TestForum::boardTitle(1, 2), false));
  harness->click("goBack");
  ASSERT_TRUE(shows(TestForum::boardTitle(1), false));
  harness->click("goForward");
  ASSERT_TRUE(shows(TestForum::boardTitle(1, 2), false));
  harness->click("goBack");
  ASSERT_TRUE(shows(TestForum::boardTitle(1), false));
  EXPECT_EQ(harness->page(), list);

  harness->click("goBack");  // no history left: closes
  ASSERT_TRUE(harness->waitForPage("Pellora.openIndex"));
  EXPECT_EQ(harness->page(), index);
  EXPECT_FALSE(harness->frame().isKept("Pellora.openList"));
  // Three entries for the whole walk: links and history steps inside the list never ask the frame
  // for a page.
  EXPECT_EQ(
      harness->requestedPages,
      (std::vector<std::string>{"Pellora.openIndex", "Pellora.openList", "Pellora.openIndex"}));
}

TEST_F(ThreadList, RefreshReloadsAndCloseReturns) {
  startApp();
  openBoard(4);
  harness->click("goForward");  // no forward history: nothing
  harness->click("goRefresh");
  // One request from opening the board and one from the refresh. A load caused by the earlier
  // "goForward" would make it three.
  EXPECT_TRUE(waitUntil([&] { return boardRequests("fid=4") == 2; }));
  ASSERT_TRUE(shows(TestForum::boardTitle(4)));
  harness->click("goClose");
  ASSERT_TRUE(harness->waitForPage("Pellora.openIndex"));
  EXPECT_FALSE(harness->frame().isKept("Pellora.openList"));
  EXPECT_TRUE(waitUntil([&] { return list->web->source().empty(); }));
}

TEST_F(ThreadList, GoMainDropsTheListWithoutBlankingIt) {
  startApp();
  openBoard(5);
  const std::string shown = list->web->source();
  harness->click("goMain");
  ASSERT_TRUE(harness->waitForPage("Pellora.MainPage"));
  EXPECT_FALSE(harness->frame().isKept("Pellora.openList"));
  EXPECT_TRUE(harness->frame().isKept("Pellora.openIndex"));
  // Unlike closing with "goClose", which empties the web view, this way out leaves the address as
  // it was.
  EXPECT_EQ(list->web->source(), shown);
}

struct CommandCase {
  const char* name;
  const char* button;
  const char* page;
};

void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name;
}

class ListCommand : public ThreadList, public ::testing::WithParamInterface<CommandCase> {};

// Checks the request for the target and that the list is kept, without waiting for the target page
// to be shown.
TEST_P(ListCommand, FavouritesAndSettingsKeepTheList) {
  const auto& c = GetParam();
  startApp();
  openBoard(1);
  harness->click(c.button);
  EXPECT_TRUE(requested(c.page));
  EXPECT_TRUE(harness->frame().isKept("Pellora.openList"));
}

INSTANTIATE_TEST_SUITE_P(Buttons, ListCommand,
                         ::testing::Values(CommandCase{"Fav", "goFav", "Pellora.favorite"},
                                           CommandCase{"Settings", "goSettings",
                                                       "Pellora.settings"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The road that hands the kept list back for a new board: list, thread, the thread's "goMain",
// the address page, the board index, another board.
TEST_F(ThreadList, AKeptListHandedBackForANewBoardOpensThatBoard) {
  startApp();
  openBoard(1);
  // A second pointer, because openBoard overwrites `list` further down.
  const auto kept = list;
  ASSERT_TRUE(clickLink(*list->web, "a[href^='read.php']"));
  ASSERT_TRUE(harness->waitForPage("Pellora.openThread"));
  harness->click("goMain");
  ASSERT_TRUE(harness->waitForPage("Pellora.MainPage"));
  ASSERT_TRUE(harness->frame().isKept("Pellora.openList"));
  // Marks the window of the document now shown. A newly loaded document gets a fresh window
  // without the mark, so typeof gives "undefined" once the index has been rebuilt, though the page
  // object is the same.
  evalScript(*index->web, "window.stale = 1; 1");
  harness->click("goIndex");
  ASSERT_TRUE(harness->waitForPage("Pellora.openIndex"));
  ASSERT_EQ(harness->pageAs<openIndex>(), index);
  // The rebuilt index, not the one shown before.
  ASSERT_TRUE(waitForScript(*index->web,
                            "typeof window.stale + document.querySelectorAll('#boards a').length",
                            "undefined5"));

  openBoard(2);
  EXPECT_EQ(list, kept);
  EXPECT_EQ(setting("openListUrl"), forum.url("/thread0806.php?fid=2"));
  EXPECT_EQ(boardRequests("fid=2"), 1u);

  // Coming back to it from a thread shows that board as it was, loaded no further time.
  ASSERT_TRUE(clickLink(*list->web, "a[href^='read.php']"));
  ASSERT_TRUE(harness->waitForPage("Pellora.openThread"));
  harness->click("goClose");
  ASSERT_TRUE(harness->waitForPage("Pellora.openList"));
  EXPECT_EQ(harness->page(), kept);
  // Read at once, without a wait: the kept page must come back with its document in place.
  EXPECT_EQ(list->web->documentTitle(), TestForum::boardTitle(2));
  EXPECT_EQ(boardRequests("fid=2"), 1u);
  EXPECT_EQ(boardRequests("fid=1"), 1u);
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

TEST_F(ThreadList, ExitEndsTheApplication) {
  startApp();
  openBoard(1);
  harness->click("goExit");
  EXPECT_TRUE(harness->app().exitRequested());
}

TEST_F(ThreadList, AStoredThreadAddressIsHandedOnAtOnce) {
  startApp();
  const std::string threadPath = TestForum::threadPath(101, false);
  set("openListUrl", forum.url(threadPath));
  // Watching starts before the navigation, as the address is handed on with no tap in between.
  watchRequestsFor(threadPath);
  ASSERT_TRUE(harness->frame().Navigate("Pellora.openList"));
  list = harness->pageAs<openList>();  // shown until its web view starts the navigation
  ASSERT_TRUE(list);
  EXPECT_TRUE(requested("Pellora.openThread"));
  EXPECT_EQ(setting("openThreadUrl"), forum.url(threadPath));
  EXPECT_TRUE(harness->frame().isKept("Pellora.openList"));
  // Once the thread page has loaded it, the thread was asked for by that page alone: the list's
  // web view, which goes on living in the frame's cache, never loaded it.
  ASSERT_TRUE(harness->waitForPage("Pellora.openThread"));
  ASSERT_TRUE(threadShown(101));
  EXPECT_EQ(shownAtRequest, std::vector<std::string>{"Pellora.openThread"});
  // An empty address shows that the list's web view never took up the thread's address.
  EXPECT_EQ(list->web->source(), "");
}

struct NoAddressCase {
  const char* name;
  std::optional<std::string> openListUrl;
};

void PrintTo(const NoAddressCase& c, std::ostream* os) {
  *os << c.name;
}

class ListNoAddress : public ThreadList, public ::testing::WithParamInterface<NoAddressCase> {};

TEST_P(ListNoAddress, ShowsAnErrorAndStillCloses) {
  const auto& c = GetParam();
  startApp();
  if (c.openListUrl) set("openListUrl", *c.openListUrl);
  ASSERT_TRUE(harness->frame().Navigate("Pellora.openList"));
  list = harness->pageAs<openList>();
  ASSERT_TRUE(list);
  // The error text must be the entire body, so nothing of a board may be left around it.
  EXPECT_TRUE(waitForScript(*list->web, "document.body.innerHTML", openList::kNoAddressText));
  EXPECT_TRUE(waitUntil([&] { return !list->loadingBar->get_visible(); }));
  harness->click("goClose");
  ASSERT_TRUE(harness->waitForPage("Pellora.openIndex"));
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

// In turn: no key at all, an address without a scheme, one with a scheme but an empty host, and
// text that is no address.
INSTANTIATE_TEST_SUITE_P(OpenListUrl, ListNoAddress,
                         ::testing::Values(NoAddressCase{"Missing", std::nullopt},
                                           NoAddressCase{"Relative", "thread0806.php?fid=1"},
                                           NoAddressCase{"NoHost", "http:///thread0806.php"},
                                           NoAddressCase{"NotAnAddress", "不是地址"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
