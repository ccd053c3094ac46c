// The settings page: the switches and the forum cookie, the password, the about item, going back.
#include "platform/settings.h"

#include <gtest/gtest.h>

#include "core/pure/forum_host.h"
#include "platform/debug.h"
#include "platform/network.h"
#include "shell/password_hash.h"
#include "shell/settings.h"
#include "tests/forum/forum.h"
#include "tests/support/mounts.h"
#include "tests/ui/support/harness.h"
#include "tests/ui/support/web.h"

using namespace Pellora;
using namespace Pellora::testing;

namespace {

// Drives the settings page of a running app against a local test forum, then checks the settings
// store, the cookie store, the requests the forum received and the dialogs. The fixture starts the
// forum; its open() starts the app, writes the presets and navigates to the page, so a test has to
// call it before it touches the page's widgets. The parameterised suites derive from the fixture
// and feed it case tables. A missing key and an empty value are kept apart throughout: a lookup
// gives none for the first, while a switch turned off or a cleared password leaves an empty
// string.
std::optional<std::string> stored(const std::string& key) {
  return platform::LocalSettings::current().lookup(key);
}

// The value of "hiddenface" that the shared store would send to the address; none when it has none.
std::optional<std::string> hiddenfaceFor(const std::string& address) {
  std::optional<std::string> value;
  for (const auto& c : runTask(platform::CookieManager().getCookies(address))) {
    if (c.name == "hiddenface") {
      // The path is checked here because a cookie bound to a narrower path would not go out with
      // requests for the rest of the forum.
      EXPECT_EQ(c.path, "/");
      value = c.value;
    }
  }
  return value;
}

class SettingsPage : public ::testing::Test {
 protected:
  void SetUp() override { forum.start(); }
  // Starts on the address page, stores the presets, then opens the settings page from there.
  void open(const std::vector<std::pair<std::string, std::string>>& presets = {}) {
    harness = std::make_unique<AppHarness>(BuildSettings{forum.host(), forum.host(), ""});
    harness->start();
    ASSERT_TRUE(harness->waitForPage("Pellora.MainPage"));
    // Presets go in after the address page has shown, since start-up reads the same store: with
    // "autoUrl" at "1" beforehand the app would begin on Pellora.openIndex and the wait above
    // would fail. They still precede the navigation, so the settings page finds them when it is
    // built.
    for (const auto& [key, value] : presets) platform::LocalSettings::current().insert(key, value);
    harness->frame().Navigate("Pellora.settings");
    ASSERT_TRUE(harness->waitForPage("Pellora.settings"));
    page = harness->pageAs<settings>();
    ASSERT_TRUE(page);
  }
  // The switches are named after the keys they store, so one string serves for the widget and for
  // the lookup.
  Gtk::Switch& toggle(const std::string& key) { return *page->findElement<Gtk::Switch>(key); }
  // Loads the forum's index in the page's web view; the cookies the forum received with it.
  std::map<std::string, std::string> cookiesTheForumReceives(const std::string& host) {
    // Earlier loads of the index stay in the forum's list, so the wait is for the count to grow. A
    // second call in the same test, with one request already listed, waits for the second and
    // reads the cookies of that one.
    const size_t before = forum.requestsTo("/index.php").size();
    page->web->navigate(forumAddress(host) + "index.php");
    EXPECT_TRUE(waitUntil([&] { return forum.requestsTo("/index.php").size() > before; }));
    const auto requests = forum.requestsTo("/index.php");
    // After a timeout the map is empty, so a caller finds no cookie instead of reading those of an
    // older request.
    return requests.size() > before ? requests.back().cookies
                                    : std::map<std::string, std::string>{};
  }

  // Members are destroyed in reverse order: the page pointer goes first, then the app, and the
  // forum last, so the app has a server to talk to for as long as it runs.
  TestForum forum;
  std::unique_ptr<AppHarness> harness;
  std::shared_ptr<settings> page;
};

struct ShownCase {
  const char* name;
  std::map<std::string, std::optional<std::string>> store;  // none: the key is missing
};

void PrintTo(const ShownCase& c, std::ostream* os) {
  *os << c.name;
}

class SwitchesShown : public SettingsPage, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(SwitchesShown, AreOnExactlyWhereTheStoreHasAValue) {
  std::vector<std::pair<std::string, std::string>> presets;
  // Keys without a value are left out of the presets. "Mixed" therefore writes three keys and
  // leaves "disAvatar" missing, which has to show as off just like the empty "autoUrlZeph".
  for (const auto& [key, value] : GetParam().store)
    if (value) presets.emplace_back(key, *value);
  open(presets);
  for (const auto& [key, value] : GetParam().store) {
    EXPECT_EQ(toggle(key).get_active(), value && !value->empty()) << key;
    // Putting a switch into its initial position must not count as a change by the user: a missing
    // key has to stay missing and not become an empty string.
    EXPECT_EQ(stored(key), value) << key << " is shown without being rewritten";
  }
}

// The two cases are complementary: each of the four switches is on in one and off in the other, so
// a switch wired to the wrong key or stuck in one position fails somewhere.
INSTANTIATE_TEST_SUITE_P(
    Store, SwitchesShown,
    ::testing::Values(
        ShownCase{
            "Mixed",
            {{"autoUrl", "1"}, {"autoUrlZeph", ""}, {"disAvatar", std::nullopt}, {"disPic", "1"}}},
        ShownCase{
            "Swapped",
            {{"autoUrl", std::nullopt}, {"autoUrlZeph", "1"}, {"disAvatar", "1"}, {"disPic", ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SwitchCase {
  const char* name;
  const char* key;
  std::optional<std::string> privateUrl;  // "PORT" stands for the forum's port
  const char* autoUrlZeph;
  // Where "hiddenface" goes: "default", "private" or "" for nowhere.
  const char* cookieHost;
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << c.name;
}

class SwitchChanged : public SettingsPage, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchChanged, StoresOneOrEmptyAndOnlyDisAvatarSetsTheCookie) {
  const auto& c = GetParam();
  // Both hosts reach the test forum, under different host names.
  const std::string defaultHost = forum.host();
  // Cookies are kept by host name and not by port, so two ports on one name would share
  // "hiddenface" and the test could not tell which host received it.
  const std::string privateHost = "localhost:" + std::to_string(forum.port());
  std::vector<std::pair<std::string, std::string>> presets{{"autoUrlZeph", c.autoUrlZeph}};
  if (c.privateUrl) {
    std::string value = *c.privateUrl;
    // Four is the length of "PORT". With port 8080, "localhost:PORT/'x" becomes
    // "localhost:8080/'x"; "no such host" has no such part and is stored as it stands.
    if (const size_t at = value.find("PORT"); at != std::string::npos)
      value.replace(at, 4, std::to_string(forum.port()));
    presets.emplace_back("privateUrl", value);
  }
  open(presets);
  std::vector<std::string> debugLines;
  // Set after open() so that lines from start-up are not counted. The lambda refers to a local
  // vector, which is why the observer is taken off again before the test returns.
  platform::setDebugLineObserver([&](std::string_view line) { debugLines.emplace_back(line); });

  const std::string cookieHost = c.cookieHost == std::string("default")   ? defaultHost
                                 : c.cookieHost == std::string("private") ? privateHost
                                                                          : "";
  // On comes first because the switch under test starts off: its key is either missing or empty.
  // Setting it to the position it already has would raise no change, and nothing would be stored.
  for (const bool on : {true, false}) {
    toggle(c.key).set_active(on);
    EXPECT_EQ(stored(c.key), on ? "1" : "");
    for (const std::string& host : {defaultHost, privateHost}) {
      // Both hosts are looked at on each turn, so a cookie sent to the wrong one is noticed too.
      // Turning the switch off leaves the cookie in place with an empty value; it is not expected
      // to vanish.
      const auto expected =
          host == cookieHost ? std::optional<std::string>(on ? "1" : "") : std::nullopt;
      EXPECT_EQ(hiddenfaceFor(forumAddress(host)), expected) << host << (on ? " on" : " off");
    }
    // The store's answer is not enough here: the forum must also receive the cookie with a real
    // page load, and the empty value of the off position must travel as well.
    if (!cookieHost.empty()) {
      const auto received = cookiesTheForumReceives(cookieHost);
      ASSERT_EQ(received.count("hiddenface"), 1u) << cookieHost;
      EXPECT_EQ(received.at("hiddenface"), on ? "1" : "");
    }
  }
  platform::setDebugLineObserver({});
  // When no address can be formed for the cookie, a debug line mentions it once for on and once
  // for off, hence 2. Cases with other switches also have an empty cookieHost but must stay
  // silent.
  const bool noAddress = c.key == std::string("disAvatar") && cookieHost.empty();
  EXPECT_EQ(
      std::count_if(debugLines.begin(), debugLines.end(),
                    [](const std::string& l) { return l.find("hiddenface") != std::string::npos; }),
      noAddress ? 2 : 0);
}

// The "disAvatar" rows show how the host is chosen: a saved "privateUrl" wins over the default
// host, unless "autoUrlZeph" is "1", which brings the default back. A saved host that makes no
// usable address gets no cookie, and the default does not step in for it.
INSTANTIATE_TEST_SUITE_P(
    Switches, SwitchChanged,
    ::testing::Values(
        SwitchCase{"AutoUrl", "autoUrl", "localhost:PORT", "", ""},
        SwitchCase{"AutoUrlZeph", "autoUrlZeph", "localhost:PORT", "", ""},
        SwitchCase{"DisPic", "disPic", std::nullopt, "", ""},
        SwitchCase{"DisAvatarSavedHost", "disAvatar", "localhost:PORT", "", "private"},
        SwitchCase{"DisAvatarNoSavedHost", "disAvatar", std::nullopt, "", "default"},
        SwitchCase{"DisAvatarZephOn", "disAvatar", "localhost:PORT", "1", "default"},
        SwitchCase{"DisAvatarHostFormsNoAddress", "disAvatar", "no such host", "", ""},
        SwitchCase{"DisAvatarHostWithAQuote", "disAvatar", "localhost:PORT/'x", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct PasswordCase {
  const char* name;
  const char* first;
  const char* second;
  bool lockBefore;
  const char* message;
  enum { Cleared, Unchanged, Set } outcome;
};

void PrintTo(const PasswordCase& c, std::ostream* os) {
  *os << c.name;
}

class PasswordSet : public SettingsPage, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordSet, StoresAndSaysSoInADialogWithOneCommand) {
  const auto& c = GetParam();
  const std::string before = c.lockBefore ? hashPassword("旧密码") : "";
  open(c.lockBefore ? std::vector<std::pair<std::string, std::string>>{{"password", before}}
                    : std::vector<std::pair<std::string, std::string>>{});
  page->passwordBox->set_text(c.first);
  page->passwordBox1->set_text(c.second);
  harness->click("passwordSubmit");
  auto* dialog = waitForDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(platform::MessageDialog::openDialogs().size(), 1u);
  EXPECT_EQ(dialog->content(), c.message);
  ASSERT_EQ(dialog->commands.size(), 1u);
  EXPECT_EQ(dialog->commands[0].label, "确定");
  EXPECT_EQ(dialog->commands[0].id, 0);

  const auto value = stored("password");
  switch (c.outcome) {
    case PasswordCase::Cleared:
      // Clearing writes an empty string even where no password was stored before; a missing key
      // would fail this comparison.
      EXPECT_EQ(value, "");
      break;
    case PasswordCase::Unchanged:
      // A mismatch must not touch the store: the old hash stays character for character, and where
      // there was no key none is created.
      EXPECT_EQ(value, c.lockBefore ? std::optional<std::string>(before) : std::nullopt);
      break;
    case PasswordCase::Set:
      ASSERT_TRUE(value);
      // The stored text must not contain the password itself. It is checked with verifyPassword
      // because hashing the same password again gives another text, so comparing two hashes would
      // fail.
      EXPECT_EQ(value->find(c.first), std::string::npos) << *value;
      EXPECT_TRUE(verifyPassword(c.first, *value));
      break;
  }

  dialog->choose("确定");
  EXPECT_TRUE(waitUntil([] { return platform::MessageDialog::openDialogs().empty(); }));
  // Closing the dialog neither empties the boxes nor leaves the page.
  EXPECT_EQ(page->passwordBox->get_text(), c.first);
  EXPECT_EQ(page->passwordBox1->get_text(), c.second);
  EXPECT_EQ(harness->page(), page);
  EXPECT_EQ(harness->requestedPages.back(), "Pellora.settings");
}

// The first box alone decides about clearing: with it empty, the text in the second is ignored.
// Otherwise the two must match exactly, so "abc123" and "ABC123" count as different.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, PasswordSet,
    ::testing::Values(PasswordCase{"EmptyRemovesTheLock", "", "不看这里", true, "密码取消成功",
                                   PasswordCase::Cleared},
                      PasswordCase{"EmptyWithoutLock", "", "", false, "密码取消成功",
                                   PasswordCase::Cleared},
                      PasswordCase{"DifferentTextsKeepTheLock", "abc123", "abc124", true,
                                   "两次输入不一致", PasswordCase::Unchanged},
                      PasswordCase{"DifferentTextsSetNone", "abc123", "ABC123", false,
                                   "两次输入不一致", PasswordCase::Unchanged},
                      PasswordCase{"EqualTextsSetTheLock", "芝麻开门42", "芝麻开门42", false,
                                   "设置密码成功", PasswordCase::Set},
                      PasswordCase{"EqualTextsReplaceTheLock", "旧密码", "旧密码", true,
                                   "设置密码成功", PasswordCase::Set}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsPage, SettingTheSamePasswordAgainStoresADifferentValue) {
  open();
  page->passwordBox->set_text("mima");
  page->passwordBox1->set_text("mima");
  std::vector<std::string> values;
  for (int i = 0; i < 2; ++i) {
    harness->click("passwordSubmit");
    auto* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    values.push_back(stored("password").value_or(""));
    dialog->choose("确定");
    // The first dialog has to be gone before the next click, or waitForDialog could return it
    // again and the second value would be read too early.
    ASSERT_TRUE(waitUntil([] { return platform::MessageDialog::openDialogs().empty(); }));
  }
  EXPECT_NE(values[0], values[1]);
  for (const auto& v : values) EXPECT_TRUE(verifyPassword("mima", v)) << v;
}

TEST_F(SettingsPage, TheAboutItemLoadsTheHelpPageEachTimeItIsSelected) {
  open();
  int started = 0, loaded = 0;
  page->web->NavigationStarting.connect([&](platform::NavigationStartingEventArgs& e) {
    EXPECT_EQ(e.uri, settings::kHelpPage);
    ++started;
  });
  page->web->DOMContentLoaded.connect([&] { ++loaded; });

  page->pivot_Main->set_visible_child("about");
  ASSERT_TRUE(waitUntil([&] { return loaded == 1; }));
  EXPECT_TRUE(waitUntil([&] { return page->web->documentTitle() == "关于本应用"; }))
      << page->web->documentTitle();
  EXPECT_TRUE(
      waitForScript(*page->web, "document.body.innerText.includes('只保存在这台设备上')", "true"));
  // Selecting the item that is already visible would change nothing, so the test goes through the
  // other two and back. A load started by either of them would push the count of started
  // navigations above 2.
  page->pivot_Main->set_visible_child("password");
  page->pivot_Main->set_visible_child("switches");
  page->pivot_Main->set_visible_child("about");
  ASSERT_TRUE(waitUntil([&] { return loaded == 2; }));
  EXPECT_EQ(started, 2);  // the other items loaded nothing
}

TEST_F(SettingsPage, ThePasswordItemFocusesTheFirstBox) {
  open();
  page->pivot_Main->set_visible_child("password");
  auto* window = harness->app().window().gtkWindow();
  EXPECT_TRUE(waitUntil([&] {
    Gtk::Widget* focus = window->get_focus();
    // GTK's entries pass the keyboard focus to a text widget inside them, so the focused widget
    // may be a descendant of the box.
    return focus && (focus == page->passwordBox || focus->is_ancestor(*page->passwordBox));
  }));
}

// What the file holds, read afresh as the next start reads it.
std::optional<std::string> onDisk(const std::string& key) {
  // A second store object on the same path reads the file itself, so a value that is so far held
  // only in memory does not show up.
  return platform::LocalSettings(platform::LocalSettings::current().path()).lookup(key);
}

TEST_F(SettingsPage, WithTheSettingsFolderReadOnlyNothingIsSaidToBeSavedThatIsNot) {
  const std::string before = hashPassword("旧密码");
  open({{"password", before}});
  // The old hash has to be in the file before the folder is locked; otherwise the disk comparisons
  // further down would have nothing to find.
  ASSERT_TRUE(waitUntil([&] { return onDisk("password") == before; }));
  Mounts mounts;
  if (!mounts.readOnly(platform::configFolderPath())) GTEST_SKIP() << mounts.failure;
  auto expectFailureDialog = [] {
    auto* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    const std::string text = dialog->content();
    // A reverse search from position 0 can match only at the start, so a result of 0 means that
    // the text begins with the prefix.
    EXPECT_EQ(text.rfind("保存设置失败：", 0), 0u) << text;
    EXPECT_NE(text.find("Read-only file system"), std::string::npos) << text;
    ASSERT_EQ(dialog->commands.size(), 1u);
    EXPECT_EQ(dialog->commands[0].label, "确定");
    dialog->choose("确定");
    EXPECT_TRUE(waitUntil([] { return platform::MessageDialog::openDialogs().empty(); }));
  };

  struct Case {
    const char* what;
    const char* first;
    const char* second;
  };
  for (const Case& c : {Case{"setting", "新密码", "新密码"}, Case{"removing", "", ""}}) {
    SCOPED_TRACE(c.what);
    page->passwordBox->set_text(c.first);
    page->passwordBox1->set_text(c.second);
    harness->click("passwordSubmit");
    expectFailureDialog();
    // A failed save must be undone in memory as well as on disk, for a new password and for a
    // removal alike; otherwise the running app and the next start would disagree about the lock.
    EXPECT_EQ(stored("password"), before);
    EXPECT_EQ(onDisk("password"), before);
  }

  toggle("disPic").set_active(true);
  expectFailureDialog();
  // The switch goes back to off and the key is missing again. That return is itself a change of
  // the switch, and it must not start another save with another failure dialog, which the last
  // check covers.
  EXPECT_FALSE(toggle("disPic").get_active());
  EXPECT_EQ(stored("disPic"), std::nullopt);
  EXPECT_EQ(platform::MessageDialog::openDialogs().size(), 0u);
}

class BackButton : public SettingsPage, public ::testing::WithParamInterface<const char*> {};

TEST_P(BackButton, GoesBackOnePage) {
  open();
  harness->click(GetParam());
  EXPECT_TRUE(harness->waitForPage("Pellora.MainPage"));
  // Going back is recorded as a request for the address page, so the list has three entries, while
  // the frame's history is back at its beginning and offers no further step.
  EXPECT_EQ(harness->requestedPages,
            (std::vector<std::string>{"Pellora.MainPage", "Pellora.settings", "Pellora.MainPage"}));
  EXPECT_FALSE(harness->frame().CanGoBack());
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

INSTANTIATE_TEST_SUITE_P(Both, BackButton, ::testing::Values("backAppBar", "backPage"));

}  // namespace
