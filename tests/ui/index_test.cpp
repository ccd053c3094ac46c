// The board index: the packaged page on the current forum host, the forum cookies, sign-in,
// builds, routing and commands.
#include <gtest/gtest.h>

#include "assets/resources.h"
#include "platform/network.h"
#include "platform/settings.h"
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

// Scripts answer with text, so this count is compared with a string such as "5".
const char* const kBoardCount = "document.querySelectorAll('#boards a').length";

// The app is not started in SetUp, unlike in many fixtures: a test first writes the settings and
// cookies that the first build should find, then calls startApp() itself.
class BoardIndex : public ForumAppTest {
 protected:
  void SetUp() override {
    ForumAppTest::SetUp();
    set("autoUrl", "1");
  }
  static void set(const std::string& key, const std::string& value) {
    platform::LocalSettings::current().insert(key, value);
  }
  static std::optional<std::string> setting(const std::string& key) {
    return platform::LocalSettings::current().lookup(key);
  }
  // Hides the base class method of the same name and opens the index as the first page. Settings
  // that should affect the first build must be stored before this call.
  void startApp() {
    ForumAppTest::startApp("Pellora.openIndex");
    // Kept for the whole test, so that later checks can tell whether the same page object is still
    // shown or was replaced by a new one.
    index = harness->pageAs<openIndex>();
    // Builds end in content shown from text, the only loads of this view without an address.
    index->web->NavigationStarting.connect(
        [this](platform::NavigationStartingEventArgs& a) { builds += !a.uri; });
  }
  // The template is shown and has loaded.
  bool indexShown() {
    // The five board links prove that the template's document is there; the hidden loading bar
    // shows that its load has ended too.
    return waitForScript(*index->web, kBoardCount, "5") &&
           waitUntil([&] { return !index->loadingBar->get_visible(); });
  }
  // Both builds of a fresh page have started, and the second is shown: nothing replaces the
  // document any more (a tap on the first could be lost to the second).
  bool secondBuildShown() {
    // Applies to a page that was just created. The count must equal 2, so calling this after a
    // later build would wait in vain.
    return waitUntil([&] { return builds == 2; }) && indexShown();
  }
  std::string script(const std::string& s) {
    // A script without an answer becomes a visible text, so a comparison fails with a readable
    // message instead of an exception.
    return evalScript(*index->web, s).value_or("<no answer>");
  }
  // The query must match in full: for board 3, "fid=3" counts and "fid=3&page=2" does not. With
  // several matches the last one wins, and after a timeout the result is empty.
  std::optional<TestForum::Request> boardRequest(int fid) {
    std::optional<TestForum::Request> found;
    waitUntil([&] {
      for (const auto& r : forum.requestsTo("/thread0806.php"))
        if (r.query == "fid=" + std::to_string(fid)) found = r;
      return found.has_value();
    });
    return found;
  }
  // A cookie domain has no port, unlike forum.host(), which is put into addresses with its port.
  std::string cookieDomain() const { return "127.0.0.1"; }

  // Null until startApp() has run.
  std::shared_ptr<openIndex> index;
  // Counts from the moment startApp() connects the handler; loads with an address do not add to
  // it.
  int builds = 0;
};

// --- the current host -------------------------------------------------------------------------

struct HostCase {
  const char* name;
  std::optional<std::string> privateUrl;  // "localhost" stands for localhost on the forum's port
  // An absent value leaves the key unwritten, while an empty string is stored as such. The rows
  // need both.
  std::optional<std::string> autoUrlZeph;
  // True when the forum's default host is expected in the base element, false for the localhost
  // form.
  bool defaultHost;
};

void PrintTo(const HostCase& c, std::ostream* os) {
  *os << c.name;
}

class IndexHost : public BoardIndex, public ::testing::WithParamInterface<HostCase> {};

TEST_P(IndexHost, TheBaseElementPointsAtTheCurrentHost) {
  const auto& c = GetParam();
  // The same server under another name: the host text differs, but the port is the one the forum
  // listens on.
  const std::string other = "localhost:" + std::to_string(forum.port());
  // The port is known at run time, not when the table is built, so the placeholder is replaced
  // here.
  if (c.privateUrl) set("privateUrl", *c.privateUrl == "localhost" ? other : *c.privateUrl);
  if (c.autoUrlZeph) set("autoUrlZeph", *c.autoUrlZeph);
  startApp();
  ASSERT_TRUE(indexShown());
  const std::string base = "http://" + (c.defaultHost ? forum.host() : other) + "/";
  EXPECT_EQ(script("document.querySelectorAll('base').length"), "1");
  EXPECT_EQ(script("document.querySelector('base').href"), base);
  // The template writes its board links relative, so the resolved address shows that the base
  // element really takes effect.
  EXPECT_EQ(script("document.querySelector('#boards a').href"), base + "thread0806.php?fid=1");
  EXPECT_EQ(script("winduser"), "");
  EXPECT_EQ(script("document.getElementById('signIn').hidden"), "false");
  // True for the NoPrivateUrl row alone, so the screenshot is taken once and not overwritten by
  // other rows.
  if (c.defaultHost && !c.privateUrl) {
    ASSERT_TRUE(waitForPaint(*index->web));
    harness->screenshot("board_index");
  }
}

// The private host wins when it is not empty and autoUrlZeph is unset or empty. With "localhost"
// and autoUrlZeph "1" the default host is used in spite of the private one.
INSTANTIATE_TEST_SUITE_P(Settings, IndexHost,
                         ::testing::Values(HostCase{"NoPrivateUrl", std::nullopt, "1", true},
                                           HostCase{"EmptyPrivateUrl", "", std::nullopt, true},
                                           HostCase{"PrivateUrl", "localhost", std::nullopt, false},
                                           HostCase{"PrivateUrlZephOff", "localhost", "", false},
                                           HostCase{"PrivateUrlZephOn", "localhost", "1", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the forum cookies, as the forum receives them with a board list ---------------------------

struct CookieCase {
  const char* name;
  // Absent means that the setting is never written; the empty string is the stored "off" value.
  std::optional<std::string> disAvatar;
  std::optional<std::string> presetHiddenface;  // in the store before the start
  std::optional<std::string> received;          // "hiddenface" as the forum gets it
};

void PrintTo(const CookieCase& c, std::ostream* os) {
  *os << c.name;
}

class IndexCookies : public BoardIndex, public ::testing::WithParamInterface<CookieCase> {};

TEST_P(IndexCookies, ABoardTapStoresItsAddressAndTheListCarriesTheCookies) {
  const auto& c = GetParam();
  if (c.disAvatar) set("disAvatar", *c.disAvatar);
  if (c.presetHiddenface) {
    // Written through a manager of its own before the start, so the index meets a cookie left from
    // earlier.
    platform::CookieManager().setCookie({"hiddenface", cookieDomain(), "/", *c.presetHiddenface});
    // Confirms that the preset is stored. Otherwise the row could pass or fail for want of its
    // starting value.
    ASSERT_EQ(storedCookies(forum.url("/"))["hiddenface"], *c.presetHiddenface);
  }
  startApp();
  ASSERT_TRUE(indexShown());

  // An attribute selector compares the link as written in the template, not its resolved address.
  ASSERT_TRUE(clickLink(*index->web, "a[href='thread0806.php?fid=3']"));
  ASSERT_TRUE(harness->waitForPage("Pellora.openList"));
  EXPECT_EQ(setting("openListUrl"), forum.url("/thread0806.php?fid=3"));
  const auto request = boardRequest(3);
  // Stops here when no request came, since the lines below dereference it.
  ASSERT_TRUE(request);
  EXPECT_EQ(request->cookies.count("ismob") ? request->cookies.at("ismob") : "<none>", "1");
  // A missing cookie becomes an empty optional, which keeps "not sent" apart from a cookie sent
  // with the value "0".
  const auto hiddenface = request->cookies.find("hiddenface");
  EXPECT_EQ(hiddenface == request->cookies.end() ? std::nullopt : std::optional(hiddenface->second),
            c.received);

  auto list = harness->pageAs<openList>();
  ASSERT_TRUE(list);
  EXPECT_TRUE(waitUntil([&] { return list->web->documentTitle() == TestForum::boardTitle(3); }))
      << list->web->documentTitle();
  if (!c.disAvatar) {
    // The outcome is ignored on purpose: this wait just lets the loading bar disappear from the
    // screenshot.
    waitUntil([&] { return !list->loadingBar->get_visible(); });
    ASSERT_TRUE(waitForPaint(*list->web));
    harness->screenshot("thread_list");
  }
}

// Switched on, the setting writes "1" even over an old "0". Switched off, it neither removes nor
// changes the cookie, so a preset "0" reaches the forum as "0".
INSTANTIATE_TEST_SUITE_P(DisAvatar, IndexCookies,
                         ::testing::Values(CookieCase{"Unset", std::nullopt, std::nullopt,
                                                      std::nullopt},
                                           CookieCase{"On", "1", std::nullopt, "1"},
                                           CookieCase{"OnOverAnOldValue", "1", "0", "1"},
                                           CookieCase{"OffLeavesTheCookieAlone", "", "0", "0"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- signing in -------------------------------------------------------------------------------

struct SignInCase {
  const char* name;
  const char* cookieName;
  // Whether the next build should recognise the cookie and show the page as signed in.
  bool marked;
};

void PrintTo(const SignInCase& c, std::ostream* os) {
  *os << c.name;
}

class IndexSignIn : public BoardIndex, public ::testing::WithParamInterface<SignInCase> {};

TEST_P(IndexSignIn, TheNextBuildFindsTheForumsSignInCookie) {
  const auto& c = GetParam();
  // Set before the start, so every answer of the forum in this test uses this name.
  forum.setLoginCookieName(c.cookieName);
  startApp();
  // The second build of a fresh page would replace the sign-in page loading in place.
  ASSERT_TRUE(secondBuildShown());

  ASSERT_TRUE(clickLink(*index->web, "#signIn"));
  ASSERT_TRUE(waitForScript(*index->web, "!!document.getElementById('user')", "true"));
  EXPECT_EQ(harness->page(), index);  // loaded in place
  EXPECT_EQ(forum.requestsTo("/login.php").size(), 1u);
  // The closing "1" gives the script a plain result in place of the assigned text.
  script(
      "document.getElementById('user').value = '测试用户'; document.getElementById('pass').value = "
      "'x'; 1");
  ASSERT_TRUE(clickLink(*index->web, "#submit"));
  ASSERT_TRUE(waitForScript(*index->web, "document.querySelector('h1').textContent", "登录成功"));
  // The cookie is stored in every row, including the one that is not recognised, so a missing mark
  // there comes from the name and not from a failed sign-in.
  EXPECT_EQ(storedCookies(forum.url("/")).count(c.cookieName), 1u);

  // The link on the forum's answer page leads to the index address, which the app takes over and
  // turns into a build.
  ASSERT_TRUE(clickLink(*index->web, "a[href='index.php']"));
  ASSERT_TRUE(indexShown());
  EXPECT_EQ(harness->page(), index);
  EXPECT_TRUE(forum.requestsTo("/index.php").empty());  // rebuilt from the template
  EXPECT_EQ(script("winduser"), c.marked ? "1" : "");
  // The two elements exclude each other: exactly one of them is visible after a build.
  EXPECT_EQ(script("document.getElementById('signedIn').hidden"), c.marked ? "false" : "true");
  EXPECT_EQ(script("document.getElementById('signIn').hidden"), c.marked ? "true" : "false");
}

// The name may stand anywhere in the cookie's name, as in "c_winduser_1", but letter case counts,
// so "WindUser" is not found.
INSTANTIATE_TEST_SUITE_P(CookieName, IndexSignIn,
                         ::testing::Values(SignInCase{"Exact", "winduser", true},
                                           SignInCase{"Containing", "c_winduser_1", true},
                                           SignInCase{"OtherLetterCase", "WindUser", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- builds -----------------------------------------------------------------------------------

TEST_F(BoardIndex, AFreshPageBuildsTwiceComingBackNothingAndAKeptOneOnce) {
  startApp();
  ASSERT_TRUE(indexShown());
  ASSERT_TRUE(secondBuildShown()) << builds;

  // A build would set "ismob" again and replace the document.
  const platform::HttpCookie notMobile{"ismob", cookieDomain(), "/", "0"};
  // The value "0" is one that no build writes, so it betrays any build that runs after this point.
  platform::CookieManager().setCookie(notMobile);
  // A property of the window object is lost with its document, so its survival proves that the
  // document was not replaced.
  script("window.mark = 'kept'; 1");
  ASSERT_TRUE(clickLink(*index->web, "a[href='thread0806.php?fid=1']"));
  ASSERT_TRUE(harness->waitForPage("Pellora.openList"));
  harness->click("goBack");  // no web history: the list closes
  ASSERT_TRUE(harness->waitForPage("Pellora.openIndex"));
  // The same object comes back from the frame, so the handler connected in startApp() still counts
  // its builds.
  EXPECT_EQ(harness->page(), index);
  EXPECT_EQ(storedCookies(forum.url("/"))["ismob"], "0");
  EXPECT_EQ(script("window.mark"), "kept");
  EXPECT_EQ(builds, 2);

  // Handed back for a new navigation: one build.
  harness->click("goMain");
  ASSERT_TRUE(harness->waitForPage("Pellora.MainPage"));
  harness->click("goIndex");
  ASSERT_TRUE(harness->waitForPage("Pellora.openIndex"));
  EXPECT_EQ(harness->page(), index);
  // Waiting for the mark to vanish comes first: the old document also has five links, and
  // indexShown() alone could be satisfied by it.
  EXPECT_TRUE(waitForScript(*index->web, "typeof window.mark", "undefined"));
  ASSERT_TRUE(indexShown());
  EXPECT_EQ(storedCookies(forum.url("/"))["ismob"], "1");
  // Two builds from the fresh page plus one for this navigation.
  EXPECT_EQ(builds, 3);
}

// --- routing ----------------------------------------------------------------------------------

enum class Route { Rebuild, InPlace, List };

struct RouteCase {
  const char* name;
  // Inserted into the document unchanged, so the browser resolves a relative form against the base
  // element.
  const char* href;  // relative to the forum, or absolute
  Route route;
  const char* requestPath;  // InPlace: what the forum receives
};

void PrintTo(const RouteCase& c, std::ostream* os) {
  *os << c.name;
}

class IndexRoute : public BoardIndex, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(IndexRoute, ATappedAddressIsRoutedByItsText) {
  const auto& c = GetParam();
  startApp();
  // The second build would replace the document and take the probe link and the mark with it.
  ASSERT_TRUE(secondBuildShown());
  script(
      "window.mark = 'before'; document.body.insertAdjacentHTML('beforeend', '<a id=\"probe\" "
      "href=\"" +
      std::string(c.href) + "\">probe</a>'); 1");
  // Read back from the browser as an absolute address, which is the form expected in the setting
  // later.
  const std::string target = script("document.getElementById('probe').href");
  ASSERT_TRUE(clickLink(*index->web, "#probe"));
  switch (c.route) {
    case Route::Rebuild:
      EXPECT_TRUE(waitForScript(*index->web, "typeof window.mark", "undefined"));
      EXPECT_TRUE(indexShown());
      // The two builds of the fresh page and the one caused by the tap.
      EXPECT_EQ(builds, 3);
      EXPECT_TRUE(forum.requestsTo("/index.php").empty());
      break;
    case Route::InPlace:
      // The request reaches the forum some time after the tap, so it is waited for.
      EXPECT_TRUE(waitUntil([&] { return !forum.requestsTo(c.requestPath).empty(); }));
      EXPECT_TRUE(waitForScript(*index->web, "typeof window.mark", "undefined"));
      EXPECT_EQ(harness->page(), index);
      break;
    case Route::List:
      EXPECT_TRUE(harness->waitForPage("Pellora.openList"));
      EXPECT_EQ(setting("openListUrl"), target);
      // The index stays kept behind the list, so its loading bar must not be left running for a
      // load that went elsewhere.
      EXPECT_FALSE(index->loadingBar->get_visible());
      break;
  }
}

// The text is tested for the index first: "index.php?next=login.php" contains both names and still
// rebuilds. Letter case matters, so "INDEX.PHP" goes to the list, as does an address on another
// host. Whatever is neither index nor login becomes a list.
INSTANTIATE_TEST_SUITE_P(
    Addresses, IndexRoute,
    ::testing::Values(
        RouteCase{"Index", "index.php", Route::Rebuild, nullptr},
        RouteCase{"IndexAndLogin", "index.php?next=login.php", Route::Rebuild, nullptr},
        RouteCase{"Login", "login.php", Route::InPlace, "/login.php"},
        RouteCase{"IndexInCapitals", "INDEX.PHP", Route::List, nullptr},
        RouteCase{"Board", "thread0806.php?fid=2&page=2", Route::List, nullptr},
        RouteCase{"OtherHost", "http://elsewhere.invalid/x.php", Route::List, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// --- commands ---------------------------------------------------------------------------------

TEST_F(BoardIndex, BackAndForwardFollowTheWebHistory) {
  startApp();
  // A build still to come would replace the document while the test walks through the web history.
  ASSERT_TRUE(secondBuildShown());
  harness->click("goBack");  // no history either way: nothing
  harness->click("goForward");
  ASSERT_TRUE(clickLink(*index->web, "#signIn"));
  ASSERT_TRUE(waitForScript(*index->web, "!!document.getElementById('user')", "true"));
  script("document.getElementById('user').value = '测试用户'; 1");
  ASSERT_TRUE(clickLink(*index->web, "#submit"));
  ASSERT_TRUE(waitForScript(*index->web, "document.querySelector('h1').textContent", "登录成功"));
  harness->click("goBack");
  // The form is back, so the command moved within the web view's history and did not leave the
  // page.
  EXPECT_TRUE(waitForScript(*index->web, "!!document.getElementById('user')", "true"));
  harness->click("goForward");
  EXPECT_TRUE(waitForScript(*index->web, "document.querySelector('h1').textContent", "登录成功"));
  EXPECT_EQ(harness->page(), index);
  // The start is the sole page request: neither command asked the frame for another page, even
  // when there was no history to follow.
  EXPECT_EQ(harness->requestedPages, std::vector<std::string>{"Pellora.openIndex"});
  EXPECT_EQ(builds, 2);
}

struct CommandCase {
  const char* name;
  const char* button;
  // A null pointer selects the exit check in the test instead of the navigation check.
  const char* page;  // the page asked for, none for a command that stays
};

void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name;
}

class IndexCommand : public BoardIndex, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(IndexCommand, ButtonsMoveToTheirPagesAndTheIndexStaysKept) {
  const auto& c = GetParam();
  startApp();
  ASSERT_TRUE(indexShown());
  harness->click(c.button);
  if (c.page) {
    // The last request is compared, since the index itself stands first in the list.
    EXPECT_TRUE(waitUntil([&] { return harness->requestedPages.back() == c.page; }));
    // The index is still held by the frame after leaving it, which is what lets a later return
    // show the same page.
    EXPECT_TRUE(harness->frame().isKept("Pellora.openIndex"));
  } else {
    // The app notes the request in a flag, which the test can read while the app is still there.
    EXPECT_TRUE(harness->app().exitRequested());
  }
}

INSTANTIATE_TEST_SUITE_P(Buttons, IndexCommand,
                         ::testing::Values(CommandCase{"Fav", "goFav", "Pellora.favorite"},
                                           CommandCase{"Settings", "goSettings",
                                                       "Pellora.settings"},
                                           CommandCase{"Main", "goMain", "Pellora.MainPage"},
                                           CommandCase{"Exit", "goExit", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- failures ---------------------------------------------------------------------------------

TEST_F(BoardIndex, AHostThatFormsNoAddressShowsAnErrorAndSetsNoCookie) {
  set("privateUrl", "bad host");
  startApp();
  EXPECT_TRUE(waitForScript(*index->web, "document.body.innerHTML", openIndex::kBadHostText));
  // Not even "ismob" is stored, which a successful build would set: the host is checked before any
  // cookie is written.
  EXPECT_TRUE(storedCookies(forum.url("/")).empty());

  // A host that would close the base element's quote and go on as markup: no address either.
  set("privateUrl", forum.host() + "/'><script>window.injected = 1</script>");
  // The error text from the first attempt is still shown. Emptying the body makes sure that the
  // next wait sees the text of the new attempt.
  script("document.body.innerHTML = ''; 1");
  harness->click("goIndex");
  EXPECT_TRUE(waitForScript(*index->web, "document.body.innerHTML", openIndex::kBadHostText));
  // Shows that the markup in the setting did not run as a script in the error page.
  EXPECT_EQ(script("typeof window.injected"), "undefined");
  EXPECT_TRUE(storedCookies(forum.url("/")).empty());
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

TEST_F(BoardIndex, AMissingTemplateShowsAnError) {
  startApp();
  // The first build needs the template, so the resources must stay registered until it is shown.
  ASSERT_TRUE(indexShown());
  // Takes the packaged files away from the whole process, not just from this page.
  pellora_unregister_resource();
  harness->click("goIndex");
  // An EXPECT and not an ASSERT: the test has to go on after a failure, so that the resources are
  // registered again for the tests that follow.
  EXPECT_TRUE(
      waitForScript(*index->web, "document.body.innerHTML", openIndex::kTemplateFailedText));
  pellora_register_resource();
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

}  // namespace
