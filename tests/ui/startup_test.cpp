// Start-up: the first page, the root frame and repeated activations.
#include <glib.h>
#include <gtest/gtest.h>

#include "platform/application.h"
#include "platform/debug.h"
#include "platform/pure/gl_renderer.h"
#include "platform/settings.h"
#include "tests/ui/support/harness.h"
#include "tests/ui/support/own_display.h"

using namespace Pellora;
using Pellora::testing::AppHarness;
using Pellora::testing::OwnDisplay;
using Pellora::testing::waitUntil;

namespace {

// Starts the whole app under different conditions and checks the first page, the leftovers of
// interrupted saves, repeated activation, the renderer, and how errors and type lookups behave.
// Most tests make a harness, start it and wait for a page before they look at anything. Settings
// and files that start-up should see must be in place before start() is called. The renderer test
// is the exception in form: it does its work in child processes and reports through their exit
// codes.
struct FirstPageCase {
  const char* name;
  std::optional<std::string> password, autoUrl;
  const char* firstPage;
  friend void PrintTo(const FirstPageCase& c, std::ostream* os) { *os << c.name; }
};

class FirstPage : public ::testing::TestWithParam<FirstPageCase> {};

TEST_P(FirstPage, IsChosenFromTheSettings) {
  const auto& c = GetParam();
  auto& settings = platform::LocalSettings::current();
  // A case without a value leaves the key missing, which is not the same input as an empty string,
  // though both have to count as off.
  if (c.password) settings.insert("password", *c.password);
  if (c.autoUrl) settings.insert("autoUrl", *c.autoUrl);
  AppHarness harness;
  harness.start();
  ASSERT_FALSE(harness.requestedPages.empty());
  // The first requested page is compared, not just the one finally shown, so a detour through
  // another page, such as the index before the password page, would fail.
  EXPECT_EQ(harness.requestedPages.front(), c.firstPage);
  EXPECT_TRUE(harness.waitForPage(c.firstPage));
  EXPECT_TRUE(harness.unhandledErrors.empty()) << harness.unhandledErrors.front();
}

// A stored password goes before "autoUrl": with both set the password page comes first. An empty
// password counts as no lock, so "ClearedPassword" goes straight to the index.
INSTANTIATE_TEST_SUITE_P(
    Settings, FirstPage,
    ::testing::Values(FirstPageCase{"FirstStart", std::nullopt, std::nullopt, "Pellora.MainPage"},
                      FirstPageCase{"ClearedPassword", "", "1", "Pellora.openIndex"},
                      FirstPageCase{"PasswordAndAutoUrl", "$argon2id$v=19$m=8,t=1,p=1$x$y", "1",
                                    "Pellora.password"},
                      FirstPageCase{"AutoUrlOff", std::nullopt, "", "Pellora.MainPage"},
                      FirstPageCase{"AutoUrlOn", std::nullopt, "1", "Pellora.openIndex"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Startup, TemporaryFilesOfKilledSavesAreRemovedAndOthersStay) {
  const std::string config = platform::configFolderPath(), data = platform::localFolderPath();
  // No app has run yet in this test, so the folder may not exist and the files below could not be
  // written.
  g_mkdir_with_parents(config.c_str(), 0700);
  // A leftover is a dot, the file's name, ".pellora-save-" and six characters, such as "a1B2c3".
  // The others each miss part of that: a different marker, five characters in "short", or no
  // leading dot and no marker.
  const std::vector<std::string> leftovers = {config + "/.settings.ini.pellora-save-a1B2c3",
                                              data + "/.fav.db.pellora-save-Zz9Yy8"};
  const std::vector<std::string> others = {data + "/.goutputstream-ABC123",
                                           data + "/.fav.db.pellora-save-short",
                                           config + "/settings.ini.XYZ123"};
  for (const auto& path : leftovers)
    ASSERT_TRUE(g_file_set_contents(path.c_str(), "x", 1, nullptr));
  for (const auto& path : others) ASSERT_TRUE(g_file_set_contents(path.c_str(), "x", 1, nullptr));
  // A save started just before the app starts is left to end well.
  platform::LocalSettings::current().insert("autoUrl", "1");
  AppHarness harness;
  harness.start();
  // The index opens because "autoUrl" was just set to "1", so the pending save is already visible
  // in memory. The last check reads the file afresh to see that the clean-up did not take that
  // save's temporary file away.
  ASSERT_TRUE(harness.waitForPage("Pellora.openIndex"));
  for (const auto& path : leftovers)
    EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) << path;
  for (const auto& path : others)
    EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) << path;
  EXPECT_TRUE(waitUntil([] {
    return platform::LocalSettings(platform::LocalSettings::current().path()).lookup("autoUrl") ==
           "1";
  }));
}

TEST(Startup, ASecondActivationPresentsTheSameWindowAndKeepsTheFrameAndThePage) {
  OwnDisplay display;  // the keyboard focus, alone on it
  ASSERT_TRUE(display.started());
  AppHarness harness;
  harness.start();
  ASSERT_TRUE(harness.waitForPage("Pellora.MainPage"));
  Gtk::Window* window = harness.app().window().gtkWindow();
  // The window must hold the focus first; otherwise losing it to the other window and getting it
  // back could not be observed.
  ASSERT_TRUE(waitUntil([&] { return window->is_active(); }));
  const auto frame = harness.app().window().Content();
  const auto first = harness.page();
  // Another program's window comes to the front and takes the keyboard.
  Gtk::Window other;
  other.present();
  ASSERT_TRUE(waitUntil([&] { return other.is_active() && !window->is_active(); }));

  harness.activateAgain();
  EXPECT_TRUE(waitUntil([&] { return window->is_active(); }));  // brought back to the front
  EXPECT_EQ(harness.app().window().gtkWindow(), window);
  // The other window was not added to the application, so a count of 1 means that the second
  // activation made no new one.
  EXPECT_EQ(window->get_application()->get_windows().size(), 1u);
  // The same frame and page objects must remain, with no new request: a rebuilt page of the same
  // name would have lost the user's place.
  EXPECT_EQ(harness.app().window().Content(), frame);
  EXPECT_EQ(harness.framesMade, 1);
  EXPECT_EQ(harness.requestedPages, std::vector<std::string>{"Pellora.MainPage"});
  EXPECT_EQ(harness.page(), first);
  other.destroy();
}

// On a display whose GL runs on the CPU (the tests' virtual one) the window draws with cairo;
// GSK_RENDERER still chooses. Each case runs in a process of its own, as GTK reads it once.
TEST(Startup, TheWindowDrawsWithCairoOnSoftwareGlUnlessGskRendererSaysOtherwise) {
  for (const char* asked : {"", "gl"}) {
    SCOPED_TRACE(std::string("GSK_RENDERER=") + asked);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    // Test assertions made in the child would not reach the parent, so it answers with exit codes:
    // 0 for the expected renderer, 77 to skip, 2 when the page does not come, 3 when the window is
    // not mapped, 4 for another renderer. _exit also keeps the child from running on into the
    // remaining tests.
    if (child == 0) {
      // Has to come before gtk_init, after which a change of the variable would have no effect.
      if (*asked) g_setenv("GSK_RENDERER", asked, TRUE);
      gtk_init();
      if (!platform::isSoftwareGlRenderer(platform::glRenderer(gdk_display_get_default())))
        _exit(77);
      AppHarness harness;
      harness.start();
      if (!harness.waitForPage("Pellora.MainPage")) _exit(2);
      Gtk::Window* window = harness.app().window().gtkWindow();
      // A window has its renderer once it is realized, and being mapped implies that.
      if (!waitUntil([&] { return window->get_mapped(); })) _exit(3);
      const std::string type =
          G_OBJECT_TYPE_NAME(gtk_native_get_renderer(GTK_NATIVE(window->gobj())));
      const std::string expected = *asked ? "GskGLRenderer" : "GskCairoRenderer";
      if (type == expected) _exit(0);
      std::fprintf(stderr, "the window draws with %s, not %s\n", type.c_str(), expected.c_str());
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so a crash is caught here before the code is
    // read.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "this display's GL runs on hardware";
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

TEST(Startup, InitializeComponentWiresItsHandlersOnce) {
  AppHarness harness;
  harness.start();
  // A second call on an app that is already running. If it connected the handlers again, the one
  // reported failure would be written twice and the count would be 2.
  harness.app().InitializeComponent();
  int lines = 0;
  // The comparison is evaluated before the addition, so a matching line adds 1 and any other line
  // adds 0.
  platform::setDebugLineObserver([&](std::string_view l) { lines += l == "binding broke"; });
  harness.app().debugSettings().reportBindingFailure("binding broke");
  platform::setDebugLineObserver({});
  EXPECT_EQ(lines, 1);
}

TEST(Startup, SuspendingCompletesItsDeferralAtOnce) {
  AppHarness harness;
  harness.start();
  EXPECT_TRUE(harness.app().suspend());
}

TEST(Startup, AFailedNavigationIsAnUnhandledErrorNamingThePage) {
  AppHarness harness;
  harness.start();
  // As from a click: the error leaves through the main loop's handler.
  Glib::signal_idle().connect_once([&] { harness.frame().Navigate("Pellora.noSuchPage"); });
  ASSERT_TRUE(waitUntil([&] { return !harness.unhandledErrors.empty(); }));
  // Exactly one error is expected, so a failure reported both by the frame and by the main loop
  // would be noticed.
  ASSERT_EQ(harness.unhandledErrors.size(), 1u);
  EXPECT_EQ(harness.unhandledErrors[0], "Failed to load Page Pellora.noSuchPage");
}

TEST(Startup, TypeQueriesMakeTheProviderOnce) {
  AppHarness harness;
  harness.start();
  const XamlType* type = harness.app().GetXamlType("Pellora.MainPage");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->FullName, "Pellora.MainPage");
  // The same pointer has to come back on a repeated query, which a provider made anew for each
  // call would not give. An unknown name yields null and not an error.
  EXPECT_EQ(harness.app().GetXamlType("Pellora.MainPage"), type);
  EXPECT_EQ(harness.app().GetXamlType("Pellora.Nothing"), nullptr);
  EXPECT_TRUE(harness.app().GetXmlnsDefinitions().empty());
}

}  // namespace
