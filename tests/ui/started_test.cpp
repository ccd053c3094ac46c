// Navigations that the shown content starts by itself (refresh tag, script, timer, a redirect of
// one): decided before their request leaves, never handed to the browser from the address page.
#include "tests/forum/started.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "platform/launcher.h"
#include "platform/settings.h"
#include "reader/MainPage.h"
#include "reader/openThread.h"
#include "tests/forum/forum.h"
#include "tests/ui/support/forum_app.h"
#include "tests/ui/support/harness.h"
#include "tests/ui/support/web.h"

using namespace Pellora;
using namespace Pellora::testing;

namespace {

// Puts content that navigates by itself into the address page and the thread page, and checks
// where each attempt ends. The fixture records launched addresses and debug lines, while the test
// forum records the requests that reach it; together they show whether a navigation was cancelled,
// handed to the browser, or loaded. Both callbacks point into the fixture, so they are set after
// the base set-up and removed in TearDown. Tests wait for a positive sign first, such as the
// cancelled line, because an empty list proves nothing until the attempt has been made.
class Started : public ForumAppTest {
 protected:
  void SetUp() override {
    ForumAppTest::SetUp();
    platform::Launcher::setRecorder([this](const std::string& uri) {
      launched.push_back(uri);
      return true;
    });
    platform::setDebugLineObserver(
        [this](std::string_view line) { debugLines.emplace_back(line); });
  }
  void TearDown() override {
    platform::setDebugLineObserver({});
    platform::Launcher::setRecorder({});
  }
  bool cancelledLine(const std::string& address) const {
    // The whole line is compared, address included, so with two attempts in one answer each has to
    // be reported separately. A change to the app's wording has to be repeated here.
    const std::string line =
        "address page: navigation to " + address + " started by the page itself, cancelled";
    return std::find(debugLines.begin(), debugLines.end(), line) != debugLines.end();
  }
  // Requests with this path and query.
  size_t received(const std::string& path, const std::string& query) const {
    // The path alone is too coarse, since the app may ask for the same page for its own reasons;
    // the query picks out the request of this test.
    const auto requests = forum.requestsTo(path);
    return std::count_if(requests.begin(), requests.end(),
                         [&](const auto& r) { return r.query == query; });
  }
  // The address on the forum that answers with a redirect to the target. A navigation begun that
  // way asks for this address first, not for the target.
  std::string firstHop(const std::string& target) const {
    return redirectTo(target, forum.url(""));
  }

  std::vector<std::string> launched;
  std::vector<std::string> debugLines;
};

// --- the address page: the saved answer --------------------------------------------------------

struct AnswerCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> parts;  // how, target uid
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << c.name;
}

class AnswerStarted : public Started, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerStarted, OpensNoBrowserAndTheForumReceivesNoTarget) {
  const auto& c = GetParam();
  // The bold text serves as a marker: finding it again at the end shows that the answer was not
  // replaced.
  std::string answer = "<b>saved.example|http://saved.example/</b>";
  std::vector<std::string> asked;  // the first request each part would send
  for (const auto& [how, uid] : c.parts) {
    const std::string target = forum.url("/profile.php?uid=" + std::string(uid));
    answer += startedMarkup(how, target, forum.url(""));
    // What gets cancelled is the first request. For "redirect" with uid 7 that is the redirecting
    // address, so the forum never gets to send the view on to /profile.php?uid=7.
    asked.push_back(std::string(how) == "redirect" ? firstHop(target) : target);
  }
  // Stored before the app starts, because the address page shows the saved answer as it opens.
  platform::LocalSettings::current().insert("newHtml", answer);
  startApp();
  auto page = harness->pageAs<MainPage>();
  for (const auto& address : asked)
    EXPECT_TRUE(waitUntil([&] { return cancelledLine(address); })) << address;

  // These checks come after the cancelled lines have been seen, when a launch or a request would
  // already have had its chance. The forum must have received neither the target nor the first
  // hop.
  EXPECT_TRUE(launched.empty()) << launched.front();
  EXPECT_TRUE(forum.requestsTo("/profile.php").empty());
  EXPECT_TRUE(forum.requestsTo("/started/redirect").empty());
  EXPECT_TRUE(waitForScript(*page->web, "document.querySelector('b').textContent",
                            "saved.example|http://saved.example/"));  // the answer stays shown
  // The answer is shown as content without an address, and an empty source means that no
  // navigation has taken its place.
  EXPECT_EQ(page->web->source(), "");
}

INSTANTIATE_TEST_SUITE_P(Content, AnswerStarted,
                         ::testing::Values(AnswerCase{"RefreshTag", {{"refresh", "7"}}},
                                           AnswerCase{"Script", {{"script", "7"}}},
                                           AnswerCase{"Timer", {{"timer", "7"}}},
                                           AnswerCase{"Redirect", {{"redirect", "7"}}},
                                           AnswerCase{"RefreshTagAndScriptTimer",
                                                      {{"refresh", "7"}, {"timer", "8"}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Started, ATappedLinkOfTheAnswerStillGoesToTheBrowser) {
  platform::LocalSettings::current().insert(
      "newHtml", "<a id='l' href='" + forum.url("/profile.php?uid=3") + "'>链接</a>");
  startApp();
  auto page = harness->pageAs<MainPage>();
  ASSERT_TRUE(waitForScript(*page->web, "document.querySelectorAll('a').length", "1"));
  // The counterpart to the cases above: a click on a link is the user's act and still launches the
  // browser, though the view itself must not load the target. The trailing 'ok' gives the script a
  // plain result, as click() returns nothing.
  evalScript(*page->web, "document.getElementById('l').click(); 'ok'");
  ASSERT_TRUE(waitUntil([&] { return !launched.empty(); }));
  EXPECT_EQ(launched, std::vector<std::string>{forum.url("/profile.php?uid=3")});
  EXPECT_TRUE(forum.requestsTo("/profile.php").empty());
}

// --- the plain thread page: the routing decides before the request -----------------------------

struct ThreadCase {
  const char* name;
  const char* how;
  const char* target;
  // Tells the two outcomes apart: true means that the target is withheld and the address page
  // returns, false that the target loads in the same view.
  bool leaves;            // an index link: the page goes back
  bool redirectReceived;  // the forum receives the first hop of a redirect
};

void PrintTo(const ThreadCase& c, std::ostream* os) {
  *os << c.name;
}

class ThreadStarted : public Started, public ::testing::WithParamInterface<ThreadCase> {};

TEST_P(ThreadStarted, TheRoutingDecidesBeforeTheForumIsAsked) {
  const auto& c = GetParam();
  startApp();
  const std::string thread = startedThreadPath(c.how, c.target);
  harness->frame().Navigate("Pellora.openThread",
                            std::any(NavigationParameter{{"url", forum.url(thread)}}));
  ASSERT_TRUE(waitUntil([&] { return !forum.requestsTo("/started/thread").empty(); }));
  // Splits the target at the question mark: "/index.php?from=4" has it at position 10, giving the
  // path "/index.php" and the query "from=4". A target needs a question mark, as without one the
  // length passed here would be far too large and the string constructor would throw.
  const std::string path(c.target, std::string_view(c.target).find('?'));
  const std::string query(std::string_view(c.target).substr(path.size() + 1));
  if (c.leaves) {
    ASSERT_TRUE(harness->waitForPage("Pellora.MainPage"));
    EXPECT_EQ(received(path, query), 0u);
  } else {
    // Exactly one request is expected: the routing must let the navigation through without loading
    // the target a second time.
    ASSERT_TRUE(waitUntil([&] { return received(path, query) == 1; }));
    auto page = harness->pageAs<openThread>();
    ASSERT_TRUE(page);
    EXPECT_TRUE(waitUntil([&] { return page->web->source() == forum.url(c.target); }));
  }
  // A redirect's first hop does not reveal that it leads to the index, so the forum does receive
  // it; the routing steps in at the second hop. Without a redirect the count must be zero.
  EXPECT_EQ(forum.requestsTo("/started/redirect").size(), c.redirectReceived ? 1u : 0u);
  EXPECT_TRUE(launched.empty());
}

// Each row has its own number in the query, so a request can be traced to the navigation that
// caused it.
INSTANTIATE_TEST_SUITE_P(
    Content, ThreadStarted,
    ::testing::Values(
        ThreadCase{"RefreshTagToTheIndex", "refresh", "/index.php?from=1", true, false},
        ThreadCase{"ScriptToTheIndex", "script", "/index.php?from=2", true, false},
        ThreadCase{"TimerToTheIndex", "timer", "/index.php?from=3", true, false},
        ThreadCase{"RedirectToTheIndex", "redirect", "/index.php?from=4", true, true},
        ThreadCase{"TimerToAProfileLoadsInPlace", "timer", "/profile.php?uid=5", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
