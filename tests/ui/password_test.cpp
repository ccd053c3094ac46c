// The app lock: the lock page first while a password is set, and unlocking as the text matches.
#include "shell/password.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/settings.h"
#include "shell/password_hash.h"
#include "shell/settings.h"
#include "tests/forum/forum.h"
#include "tests/ui/support/harness.h"
#include "tests/ui/support/web.h"

using namespace Pellora;
using namespace Pellora::testing;

namespace {

// Starts the app with a password hash in its settings, types into the lock page's box and checks
// that only the exact password opens the page "autoUrl" chooses. Settings must be in place before
// the app starts, as the first page is decided then. Being locked means that the lock page is
// still shown and is the only page requested so far. The later tests take the settings from a file
// instead, either damaged by hand or written by the app's own settings page in a child process.
constexpr const char* kPassword = "芝麻open42";

// The text typed one character at a time: every prefix, ending with the whole text.
std::vector<std::string> prefixes(const std::string& text) {
  // For kPassword this gives eight entries, "芝", "芝麻", "芝麻o" and so on, of 3, 6, 7 up to 12 bytes.
  // The empty prefix is not among them, and an empty text gives no entries.
  std::vector<std::string> out;
  const char* p = text.c_str();
  while (*p) {
    // Steps over a whole character before cutting, so no entry ends inside a multi-byte one. The
    // text must be valid UTF-8.
    p = g_utf8_next_char(p);
    out.emplace_back(text.c_str(), p);
  }
  return out;
}

class LockPage : public ::testing::Test {
 protected:
  void SetUp() override { forum.start(); }
  // Starts the app with the store as it is (plus the presets) and expects the lock page first.
  void start(const std::vector<std::pair<std::string, std::string>>& presets = {}) {
    for (const auto& [key, value] : presets) platform::LocalSettings::current().insert(key, value);
    harness = std::make_unique<AppHarness>(BuildSettings{forum.host(), forum.host(), ""});
    harness->start();
    // Checked right after the start without waiting: the lock page must be the first and only
    // request.
    ASSERT_EQ(harness->requestedPages, std::vector<std::string>{"Pellora.password"});
    ASSERT_TRUE(harness->waitForPage("Pellora.password"));
    page = harness->pageAs<password>();
    ASSERT_TRUE(page);
  }
  // Looks at both, so a request that has been made but not yet shown already counts as unlocked.
  // Nothing is waited for: the decision is expected within the text change itself.
  bool stillLocked() const {
    return harness->requestedPages.size() == 1 && harness->page() == page;
  }
  // The page opened after the lock, which stays beneath it.
  void expectUnlockedTo(const std::string& target) {
    EXPECT_EQ(harness->requestedPages, (std::vector<std::string>{"Pellora.password", target}));
    // The board index may not be part of this build yet; the request is what the lock decides.
    if (!harness->app().GetXamlType(target)) return;
    EXPECT_TRUE(harness->waitForPage(target));
    EXPECT_EQ(harness->frame().BackStackDepth(), 1u);
    // The message is evaluated only when the check fails, and then the list is not empty, so
    // front() is valid.
    EXPECT_TRUE(harness->unhandledErrors.empty()) << harness->unhandledErrors.front();
  }

  // Members are destroyed in reverse order: the page reference goes first, then the app, and the
  // forum it talks to last.
  TestForum forum;
  std::unique_ptr<AppHarness> harness;
  std::shared_ptr<password> page;
};

struct TargetCase {
  const char* name;
  std::optional<std::string> autoUrl;
  const char* target;
};

void PrintTo(const TargetCase& c, std::ostream* os) {
  *os << c.name;
}

class UnlockTarget : public LockPage, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(UnlockTarget, OpensAtTheCharacterThatCompletesThePassword) {
  std::vector<std::pair<std::string, std::string>> presets{{"password", hashPassword(kPassword)}};
  if (GetParam().autoUrl) presets.emplace_back("autoUrl", *GetParam().autoUrl);
  start(presets);
  auto* window = harness->app().window().gtkWindow();
  // In GTK 4 the focus of an entry sits on the text widget inside it, so a descendant of the box
  // counts as well as the box.
  EXPECT_TRUE(waitUntil([&] {
    Gtk::Widget* focus = window->get_focus();
    return focus && (focus == page->passwordBox || focus->is_ancestor(*page->passwordBox));
  }));

  const auto typed = prefixes(kPassword);
  // Stops before the last entry, so seven of the eight prefixes are tried here and the full
  // password is left for after the button click.
  for (size_t i = 0; i + 1 < typed.size(); ++i) {
    page->passwordBox->set_text(typed[i]);
    EXPECT_TRUE(stillLocked()) << typed[i];
  }
  harness->click("button");
  EXPECT_TRUE(stillLocked()) << "the button does nothing";
  page->passwordBox->set_text(typed.back());
  expectUnlockedTo(GetParam().target);
}

// A missing and an empty "autoUrl" both lead to the main page; "1" leads to the board index.
INSTANTIATE_TEST_SUITE_P(AutoUrl, UnlockTarget,
                         ::testing::Values(TargetCase{"Missing", std::nullopt, "Pellora.MainPage"},
                                           TargetCase{"Empty", "", "Pellora.MainPage"},
                                           TargetCase{"On", "1", "Pellora.openIndex"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LockPage, ALongerTextUnlocksOnceShortenedToThePassword) {
  start({{"password", hashPassword(kPassword)}});
  page->passwordBox->set_text(std::string(kPassword) + "xy");
  EXPECT_TRUE(stillLocked());
  // Positions in the box count characters, not bytes: the length is 8, although the text has 12
  // bytes. Deleting from 9 to the end (-1) turns the ten characters into nine, and deleting from 8
  // leaves the password.
  const int length = static_cast<int>(g_utf8_strlen(kPassword, -1));
  page->passwordBox->delete_text(length + 1, -1);  // one backspace: still one too many
  EXPECT_TRUE(stillLocked());
  page->passwordBox->delete_text(length, -1);
  expectUnlockedTo("Pellora.MainPage");
}

TEST_F(LockPage, AnEmptyBoxNeverUnlocks) {
  start({{"password", hashPassword(kPassword)}});
  // Something is typed first so that emptying the box is a real change.
  page->passwordBox->set_text("x");
  page->passwordBox->set_text("");
  page->passwordBox->set_text(std::string(kPassword) + " ");
  // Clears the longer text in one step, so the box never holds the exact password on the way.
  page->passwordBox->delete_text(0, -1);
  EXPECT_TRUE(stillLocked());
  EXPECT_EQ(page->passwordBox->get_text(), "");
}

TEST_F(LockPage, AStoredValueThatIsNoProtectedFormMatchesNothing) {
  start({{"password", kPassword}});  // the text itself, as no version of the app stores it
  // Typed and stored text are equal here, so a plain comparison would unlock.
  page->passwordBox->set_text(kPassword);
  EXPECT_TRUE(stillLocked());
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

struct DamagedCase {
  const char* name;
  const char* before;  // the file: before, the protected form, after
  const char* after;
  bool unlocks;
};

void PrintTo(const DamagedCase& c, std::ostream* os) {
  *os << c.name;
}

class DamagedFile : public LockPage, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFile, StillOpensOnTheLockPage) {
  const auto& c = GetParam();
  const std::string bytes = c.before + hashPassword(kPassword) + c.after;
  // g_file_set_contents does not create missing folders, so the folder has to exist first.
  g_mkdir_with_parents(platform::configFolderPath().c_str(), 0700);
  const std::string path = platform::configFolderPath() + "/settings.ini";
  ASSERT_TRUE(
      g_file_set_contents(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()), nullptr));
  // No presets are passed: inserting one would go through the settings store, and the app should
  // meet the file as written here.
  start();
  page->passwordBox->set_text(kPassword);
  if (c.unlocks) {
    expectUnlockedTo("Pellora.MainPage");
  } else {
    EXPECT_TRUE(stillLocked());
  }
}

// The first two keep the hash whole on its line and damage what is around it, so the password
// still works. In the third, 0xFF, which never occurs in UTF-8, directly follows the hash; the app
// still starts locked, but the password no longer matches.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFile,
    ::testing::Values(DamagedCase{"ByteOrderMark", "\xEF\xBB\xBF[settings]\npassword=", "\n", true},
                      DamagedCase{"Unparsable", "[settings\npassword=", "\nnot a line\n", true},
                      DamagedCase{"NotUtf8", "[settings]\npassword=", "\xFF\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

// What the app itself writes: the settings file after the password is set on the settings page.
// The child run of the next test uses it with LOCK_FILE_AUTO_URL to turn "autoUrl" on as well.
TEST(LockFile, SettingThePasswordLeavesNoTraceOfIt) {
  AppHarness harness;
  harness.start();
  ASSERT_TRUE(harness.waitForPage("Pellora.MainPage"));
  harness.frame().Navigate("Pellora.settings");
  ASSERT_TRUE(harness.waitForPage("Pellora.settings"));
  auto page = harness.pageAs<settings>();
  if (g_getenv("LOCK_FILE_AUTO_URL")) page->autoUrl->set_active(true);
  page->passwordBox->set_text(kPassword);
  page->passwordBox1->set_text(kPassword);
  harness.click("passwordSubmit");
  auto* dialog = waitForDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->content(), "设置密码成功");
  dialog->choose("确定");
  ASSERT_TRUE(waitUntil([] { return platform::MessageDialog::openDialogs().empty(); }));

  gchar* bytes = nullptr;
  gsize size = 0;
  ASSERT_TRUE(g_file_get_contents(platform::LocalSettings::current().path().c_str(), &bytes, &size,
                                  nullptr));
  const std::string file(bytes, size);
  g_free(bytes);
  EXPECT_EQ(file.find(kPassword), std::string::npos) << file;
  // A piece of the password is looked for too, so a partly stored text would also be found.
  EXPECT_EQ(file.find("芝麻"), std::string::npos) << file;
  // Shows that the password was stored at all; without this, a file lacking the key would pass the
  // two checks above.
  EXPECT_NE(file.find("password=$argon2id$"), std::string::npos) << file;
}

class LockFileStart : public LockPage, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(LockFileStart, AsksForThePasswordFirstAndOpensThePageAutoUrlChooses) {
  // The file comes from a run of the app in a process of its own, with this test's home folders.
  gchar* argv[] = {g_strdup("/proc/self/exe"),
                   g_strdup("--gtest_filter=LockFile.SettingThePasswordLeavesNoTraceOfIt"),
                   nullptr};
  // A private copy of the environment. The set and unset calls may replace the array and return
  // the one to use, so the result is assigned back.
  gchar** envp = g_get_environ();
  // The variable is removed explicitly for the "Off" case, so one inherited from the surrounding
  // shell cannot turn "autoUrl" on.
  envp = GetParam().autoUrl ? g_environ_setenv(envp, "LOCK_FILE_AUTO_URL", "1", TRUE)
                            : g_environ_unsetenv(envp, "LOCK_FILE_AUTO_URL");
  GPid child = 0;
  GError* error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD, GLib would collect the child itself and the child watch
  // below could not get its exit status.
  ASSERT_TRUE(g_spawn_async(nullptr, argv, envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                            &child, &error))
      << error->message;
  g_strfreev(envp);
  for (gchar* a : argv) g_free(a);
  std::optional<int> status;
  // The callback runs from the main loop, which waitUntil keeps turning, and writes through the
  // pointer to `status`.
  g_child_watch_add(
      child,
      [](GPid pid, gint s, gpointer data) {
        *static_cast<std::optional<int>*>(data) = s;
        g_spawn_close_pid(pid);
      },
      &status);
  ASSERT_TRUE(waitUntil([&] { return status.has_value(); }, 120000));
  // The status is in raw wait form. This accepts only a normal exit with code 0, and a failed
  // GoogleTest run exits with another code.
  ASSERT_TRUE(g_spawn_check_wait_status(*status, nullptr))
      << "the run that sets the password failed";

  start();
  // Shows that the app read the child's file: "Off" expects the key to be absent, "On" expects
  // "1".
  EXPECT_EQ(platform::LocalSettings::current().lookup("autoUrl"), GetParam().autoUrl);
  page->passwordBox->set_text("芝麻");
  EXPECT_TRUE(stillLocked());
  page->passwordBox->set_text(kPassword);
  expectUnlockedTo(GetParam().target);
}

INSTANTIATE_TEST_SUITE_P(AutoUrl, LockFileStart,
                         ::testing::Values(TargetCase{"Off", std::nullopt, "Pellora.MainPage"},
                                           TargetCase{"On", "1", "Pellora.openIndex"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
