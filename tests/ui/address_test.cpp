// The address page: the start content, the address request and its answers, the commands.
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

#include "platform/launcher.h"
#include "platform/pure/text.h"
#include "platform/settings.h"
#include "reader/MainPage.h"
#include "tests/forum/forum.h"
#include "tests/support/mounts.h"
#include "tests/ui/support/favourites.h"
#include "tests/ui/support/forum_app.h"
#include "tests/ui/support/harness.h"
#include "tests/ui/support/own_display.h"
#include "tests/ui/support/web.h"

using namespace Pellora;
using namespace Pellora::testing;

namespace {

// Drives the address page against the test forum: a press of the button sends the address request,
// and the answer decides what is stored, shown and offered in a dialog. Tests steer a run through
// the stored settings and the forum's configured answer, then read back the page's HTML, the
// settings and the list of requested pages. A setting that is to affect the start content has to
// be stored before startApp(). The offer dialog is examined in two ways, in-process through the
// toolkit and by a separate probe process over the accessibility bus, which needs its own display
// and bus before the app starts.
const char* const kOffText =
    "获取地址成功！\n\n是否设置客户端开启时，自动载入官方免代理地址？\n您今后也可以在<设置>"
    "中启用或取消";
// Shown when autoUrl is already "1": nothing is left to switch on, so this text only asks whether
// to move on now.
const char* const kOnText = "获取地址成功！\n\n是否立刻转入官方免代理地址？";
// Compared with innerHTML as an exact string, so tags and spacing count. The closing tag split
// over two literals is joined again by the compiler, which leaves three whole paragraphs.
const char* const kHelpText =
    "<p>点击按钮获取最新地址</"
    "p><p>将随机获得3个地址，一个官方，两个追踪（IP反查询而来，有失效或者假冒可能，"
    "应以官方地址为主）</p><p>如果以上地址都不能访问，也许是您的网络环境问题，请尝试用代理访问</p>";

// The top-level window of the dialog shown now.
Gtk::Window* dialogWindow() {
  // The list belongs to GTK, but g_list_model_get_item() hands out a new reference for the item,
  // which is why the loop gives one back.
  GListModel* windows = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
    auto* window = static_cast<GtkWindow*>(g_list_model_get_item(windows, i));
    g_object_unref(window);  // the toplevel list keeps it
    // A GTK toplevel stays in this list until it is destroyed, so a hidden dialog can still be
    // found by name; the visibility test leaves it out.
    if (std::string_view(gtk_widget_get_name(GTK_WIDGET(window))) == "dialog" &&
        gtk_widget_get_visible(GTK_WIDGET(window)))
      return Glib::wrap(window);
  }
  return nullptr;
}

// Runs until everything queued on the main loop so far has run.
void drainMainLoop() {
  // Used before checks that nothing happened. GLib runs ready sources of higher priority first, so
  // an idle at PRIORITY_LOW gets its turn after the default and default-idle work that was already
  // waiting. Without it such a check could pass merely because a queued reaction had not run yet.
  bool reached = false;
  Glib::signal_idle().connect_once([&] { reached = true; }, Glib::PRIORITY_LOW);
  waitUntil([&] { return reached; });
}

// Fixture for a test that begins on the address page. Stored settings come first, then startApp(),
// and only then the helpers that read `page`, because they dereference it unchecked.
class AddressPage : public ForumAppTest {
 protected:
  // Hides the base method to fetch the page as well. A test that has to start elsewhere calls
  // ForumAppTest::startApp() itself and fills `page` by hand.
  void startApp() {
    ForumAppTest::startApp();
    page = harness->pageAs<MainPage>();
  }
  std::string body() {
    return evalScript(*page->web, "document.body.innerHTML").value_or("<none>");
  }
  // Both signs are needed: the ring has stopped and the button can be pressed again. The page
  // stays busy while its dialog is open, so tests wait for this after a choice.
  bool idle() { return !page->loadingRing->get_spinning() && page->button->get_sensitive(); }
  // A key that was not stored gives nullopt, which is different from a stored empty string; tests
  // rely on this to show that autoUrl was left alone.
  std::optional<std::string> setting(const char* key) {
    return platform::LocalSettings::current().lookup(key);
  }

  // Fetches the address and waits until its dialog has been drawn; the dialog's window.
  Gtk::Window* fetchAndShowTheOffer() {
    harness->click("button");
    if (!waitForDialog()) return nullptr;
    Gtk::Window* window = dialogWindow();
    // Width, wrapping and focus are meaningful only once the window has been laid out, hence the
    // wait for a paint. A null result covers a missing dialog, a missing window and a paint that
    // did not come.
    return window && waitForPaint(*window) ? window : nullptr;
  }

  // Null until startApp() or the test sets it. Holding a shared pointer also lets a later test
  // step compare instances after navigation.
  std::shared_ptr<MainPage> page;
};

TEST_F(AddressPage, StartContentIsTheSavedAnswerThenTheHelp) {
  // Stored before the start because the saved answer is part of the first content. It is expected
  // directly in front of the help, with nothing between them.
  platform::LocalSettings::current().insert("newHtml",
                                            "<b>saved.example|http://saved.example/</b>");
  startApp();
  std::string seen;
  EXPECT_TRUE(waitForScript(*page->web, "document.body.innerHTML",
                            std::string("<b>saved.example|http://saved.example/</b>") + kHelpText,
                            &seen))
      << seen;
}

TEST_F(AddressPage, FirstStartShowsTheHelpAlone) {
  startApp();
  std::string seen;
  EXPECT_TRUE(waitForScript(*page->web, "document.body.innerHTML", kHelpText, &seen)) << seen;
  // Counts the help's three paragraphs as elements, which shows the markup was parsed and not
  // displayed as text.
  EXPECT_TRUE(waitForScript(*page->web, "document.querySelectorAll('p').length", "3"));
}

TEST_F(AddressPage, AMatchingAnswerIsStoredShownAndOffered) {
  startApp();
  harness->click("button");
  auto* dialog = waitForDialog();
  ASSERT_NE(dialog, nullptr);

  const auto posts = forum.requestsTo("/app/listapp.php");
  // Fatal on a mismatch, since the lines below index posts[0]. It also proves that one press sends
  // one request.
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_EQ(posts[0].contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(posts[0].body, "a=get&system=uwp&v=1.0");

  const std::string answer = forum.defaultAddressAnswer().body;
  EXPECT_EQ(setting("privateUrl"), forum.host());
  EXPECT_EQ(setting("mainUrl"), forum.url("/index.php"));
  EXPECT_EQ(setting("newHtml"), answer);
  EXPECT_EQ(dialog->content(), kOffText);
  EXPECT_EQ(commandLabels(*dialog), (std::vector<std::string>{"设置", "取消"}));
  EXPECT_FALSE(idle());  // busy while the dialog is open

  dialog->choose("设置");
  // The choice is carried out on the main loop, so the navigation is awaited. The autoUrl check
  // after it then needs no wait of its own.
  EXPECT_TRUE(waitUntil([&] { return harness->requestedPages.back() == "Pellora.openIndex"; }));
  EXPECT_EQ(setting("autoUrl"), "1");
  EXPECT_TRUE(waitUntil([&] { return idle(); }));
}

TEST_F(AddressPage, AnOfferTakenThatCannotBeSavedSaysSo) {
  // The settings folder is there once something is stored; then it becomes read-only.
  platform::LocalSettings::current().insert("newHtml", "");
  // The stored value may reach the disk after insert() returns. The mount below needs an existing
  // folder, so the test waits for the file itself.
  ASSERT_TRUE(waitUntil([] {
    return g_file_test(platform::LocalSettings::current().path().c_str(), G_FILE_TEST_EXISTS);
  }));
  startApp();
  Mounts mounts;
  // Mounting can be refused by the environment; the test is then skipped with the reason, as the
  // read-only case cannot be set up.
  if (!mounts.readOnly(platform::configFolderPath())) GTEST_SKIP() << mounts.failure;
  harness->click("button");
  auto* offer = waitForDialog();
  ASSERT_NE(offer, nullptr);
  offer->choose("设置");
  platform::MessageDialog* failure = nullptr;
  // The failure is picked out by how its text begins: rfind() with position 0 matches at the start
  // only. Waiting on openDialogs() for that text avoids mistaking the offer for it.
  ASSERT_TRUE(waitUntil([&] {
    for (auto* d : platform::MessageDialog::openDialogs())
      if (d->content().rfind("保存设置失败：", 0) == 0) failure = d;
    return failure != nullptr;
  }));
  EXPECT_NE(failure->content().find("Read-only file system"), std::string::npos);
  // The value that could not be written must not linger in memory either, otherwise the setting
  // would look switched on until the next start.
  EXPECT_EQ(setting("autoUrl"), std::nullopt);
  failure->choose("确定");
  // A failed save does not cancel the choice: once the message is confirmed, the app still goes to
  // the index.
  EXPECT_TRUE(waitUntil([&] { return harness->requestedPages.back() == "Pellora.openIndex"; }));
}

// What the toolkit gives assistive technology and the keyboard, read in-process.
TEST_F(AddressPage, TheOfferOpensAsAnAlertWithNothingChosen) {
  startApp();
  Gtk::Window* window = fetchAndShowTheOffer();
  ASSERT_NE(window, nullptr);
  Gtk::Window& main = *harness->app().window().gtkWindow();

  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(window->gobj())),
            GTK_ACCESSIBLE_ROLE_ALERT_DIALOG);
  EXPECT_TRUE(window->get_modal());
  // Modal and transient together tie the dialog to the main window, so input stays with the dialog
  // and the window system keeps it above its parent.
  EXPECT_EQ(window->get_transient_for(), &main);
  EXPECT_EQ(window->get_default_widget(), nullptr);
  EXPECT_EQ(window->get_focus(), nullptr);  // Enter has no command to take
  // Relies on the dialog's layout: the first child of its content is the text label. Any other
  // widget there turns the cast into null and stops the test.
  auto* text = dynamic_cast<Gtk::Label*>(window->get_child()->get_first_child());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->get_text(), kOffText);
  int start = 0, end = 0;
  // GTK can select the whole text of a selectable label when it receives focus, so an empty
  // selection is part of opening with nothing chosen.
  EXPECT_FALSE(text->get_selection_bounds(start, end));
  // On the phone-sized window it is no wider than the window, its long line wrapped.
  EXPECT_EQ(main.get_width(), 360);
  EXPECT_LE(window->get_width(), main.get_width());
  const int paragraphs = 4;  // the text's own lines, the empty one included
  // The text has three line breaks, which makes four lines without wrapping. A count of five or
  // more therefore proves that at least one line was wrapped to fit.
  EXPECT_GT(pango_layout_get_line_count(text->get_layout()->gobj()), paragraphs);

  // The toolkit's activate-default, which Enter in an entry would ask for, chooses nothing.
  gtk_widget_activate_action(GTK_WIDGET(window->gobj()), "default.activate", nullptr);
  // The activation might only queue a choice, so the loop is drained before the dialog is expected
  // to be still open.
  drainMainLoop();
  EXPECT_FALSE(platform::MessageDialog::openDialogs().empty());
  EXPECT_EQ(setting("autoUrl"), std::nullopt);
  platform::MessageDialog::openDialogs().back()->dismiss();
}

// The same dialog as a screen reader meets it on the accessibility bus, and keys pressed through
// that bus.
class AddressDialogOnTheBus : public AddressPage {
 protected:
  // The order matters: the display and the accessibility bus have to be up and GTK_A11Y set before
  // a test calls startApp(), because the toolkit settles both when it starts.
  void SetUp() override {
    AddressPage::SetUp();
    ASSERT_TRUE(display_.started()) << "Xvfb did not start";
    GError* error = nullptr;

    // This session bus starts no services itself: the accessibility bus is this test's own.
    launcher_ = g_subprocess_new(
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE),
        &error, "/usr/libexec/at-spi-bus-launcher", "--launch-immediately", nullptr);
    // The streamed message is evaluated only when the assertion fails, so `error` may stay null on
    // success.
    ASSERT_NE(launcher_, nullptr) << error->message;
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(session, nullptr);
    const bool up = waitUntil([&] {
      // NameHasOwner merely asks and does not start a service, so it can be repeated until the
      // launcher has claimed its name. A failed call gives no reply and counts as not yet.
      GVariant* reply = g_dbus_connection_call_sync(
          session, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "NameHasOwner", g_variant_new("(s)", "org.a11y.Bus"), G_VARIANT_TYPE("(b)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      gboolean owned = FALSE;
      if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
      }
      return owned == TRUE;
    });
    g_object_unref(session);
    ASSERT_TRUE(up) << "the accessibility bus did not start";
    g_setenv("GTK_A11Y", "atspi", TRUE);  // read when the toolkit starts
  }
  void TearDown() override {
    // The app goes first, while the bus it is connected to still exists; only then is the launcher
    // stopped.
    harness.reset();
    // GoogleTest runs TearDown() even after a fatal failure in SetUp(), so the launcher may not
    // have been created.
    if (launcher_) {
      g_subprocess_send_signal(launcher_, SIGTERM);
      g_subprocess_wait(launcher_, nullptr, nullptr);
      g_object_unref(launcher_);
    }
  }

  // Runs the probe to its end while the main loop answers its questions; its output.
  std::string probe(const std::vector<std::string>& args) {
    // The entries point into the strings of `args` and the array ends with a null, as
    // g_subprocess_newv() requires. `args` must therefore outlive the call.
    std::vector<const char*> argv{PELLORA_ATSPI_PROBE};
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
    EXPECT_NE(process, nullptr) << error->message;
    if (!process) return "";
    // Lives on this stack frame and is filled in by the callback through a pointer, so the method
    // has to wait for `done` before it returns.
    struct Result {
      bool done = false;
      std::string out;
    } result;
    // Asynchronous on purpose. The probe asks this very process about its widgets, and a blocking
    // wait would stop the main loop that has to answer, leaving both sides waiting.
    g_subprocess_communicate_utf8_async(
        process, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
          auto* r = static_cast<Result*>(data);
          char* out = nullptr;
          if (g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), res, &out, nullptr,
                                                   nullptr))
            r->out = out ? out : "";
          g_free(out);
          r->done = true;
        },
        &result);
    EXPECT_TRUE(waitUntil([&] { return result.done; }));
    // An exit status exists only for a process that exited by itself, so that is asked first; a
    // probe killed by a signal fails here too.
    EXPECT_TRUE(g_subprocess_get_if_exited(process) && g_subprocess_get_exit_status(process) == 0)
        << "atspi_probe " << args.front();
    g_object_unref(process);
    return result.out;
  }

  // One line of probe output, in field order. Depth 0 is the dialog itself, larger values lie
  // deeper inside it.
  struct Node {
    int depth;
    std::string role, name, description, text;
  };
  std::vector<Node> dialogsOnTheBus() {
    // The toolkit puts a new window on the bus a little after showing it.
    std::string out;
    // Runs the probe again until it prints something. If the time runs out the result is an empty
    // list, which the calling test has to check.
    waitUntil([&] { return !(out = probe({"dialogs"})).empty(); });
    std::vector<Node> nodes;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
      // std::getline() gives no last field when a line ends with a tab, and short lines give fewer
      // still. A line "1, label, OK" split at tabs has three fields; the resize adds two empty
      // ones, so f[3] and f[4] can be read.
      f.resize(5);
      // The probe writes a line break inside a text as backslash and n, which keeps one node on
      // one line. It is turned back only after splitting, or the text would break the records
      // apart.
      for (auto& field : f) field = platform::replaceAll(field, "\\n", "\n");
      nodes.push_back({std::stoi(f[0]), f[1], f[2], f[3], f[4]});
    }
    return nodes;
  }

 private:
  // Keys go to the window with the keyboard focus, so the test has a display of its own.
  OwnDisplay display_;
  GSubprocess* launcher_ = nullptr;
};

TEST_F(AddressDialogOnTheBus, TheOfferIsAnAlertWithItsTextAndEnterChoosesNothing) {
  startApp();
  Gtk::Window* window = fetchAndShowTheOffer();
  ASSERT_NE(window, nullptr);

  const auto nodes = dialogsOnTheBus();
  ASSERT_FALSE(nodes.empty()) << "no dialog on the accessibility bus";
  EXPECT_EQ(nodes[0].depth, 0);
  // Either role is accepted for the toolkit's alert dialog role, as both announce a dialog to a
  // screen reader.
  EXPECT_TRUE(nodes[0].role == "dialog" || nodes[0].role == "alert") << nodes[0].role;
  // The name is the first line of the text alone, while the description carries the full text.
  EXPECT_EQ(nodes[0].name, "获取地址成功！");
  EXPECT_EQ(nodes[0].description, kOffText);
  std::vector<std::string> texts, buttons;
  for (const auto& n : nodes) {
    if (n.role == "label") texts.push_back(n.text);
    if (n.role == "push button") buttons.push_back(n.name);
  }
  // The text, then the labels of the two commands.
  EXPECT_EQ(texts, (std::vector<std::string>{kOffText, "设置", "取消"}));
  EXPECT_EQ(buttons, (std::vector<std::string>{"设置", "取消"}));

  // Keys go in through the windowing system, as a keyboard's would; the dialog sees each one.
  std::vector<guint> released;
  auto keys = Gtk::EventControllerKey::create();
  // In the capture phase the window sees a key before the widgets inside it, so a button that
  // consumes the key cannot hide it from this record.
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys->signal_key_released().connect(
      [&](guint keyval, guint, Gdk::ModifierType) { released.push_back(keyval); });
  window->add_controller(keys);

  probe({"key", std::to_string(GDK_KEY_Return)});
  // Proof that the key arrived. Without it the checks below would also pass if Enter had gone
  // nowhere. Waiting for the release means the press has been delivered as well.
  ASSERT_TRUE(waitUntil([&] { return !released.empty(); })) << "Enter did not reach the dialog";
  EXPECT_EQ(released, std::vector<guint>{GDK_KEY_Return});
  drainMainLoop();
  EXPECT_FALSE(platform::MessageDialog::openDialogs().empty());
  EXPECT_EQ(setting("autoUrl"), std::nullopt);
  EXPECT_NE(harness->requestedPages.back(), "Pellora.openIndex");

  probe({"key", std::to_string(GDK_KEY_Escape)});
  // Escape closes the dialog without a choice: the page becomes idle, but neither the setting nor
  // the requested page changes.
  EXPECT_TRUE(waitUntil([&] { return platform::MessageDialog::openDialogs().empty(); }));
  EXPECT_TRUE(waitUntil([&] { return idle(); }));
  EXPECT_EQ(setting("autoUrl"), std::nullopt);
  EXPECT_NE(harness->requestedPages.back(), "Pellora.openIndex");
}

TEST_F(AddressPage, WithAutoUrlOnTheShortOfferConfirms) {
  platform::LocalSettings::current().insert("autoUrl", "1");
  platform::LocalSettings::current().insert("password", "");
  // With autoUrl on the app opens the board index; the address page is reached from there.
  ForumAppTest::startApp("Pellora.openIndex");
  // Set by hand, because the app did not start on this page and the fixture's startApp() was
  // bypassed.
  page = openPage<MainPage>("Pellora.MainPage");
  harness->click("button");
  auto* dialog = waitForDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->content(), kOnText);
  EXPECT_EQ(commandLabels(*dialog), (std::vector<std::string>{"确定", "取消"}));
  dialog->choose("确定");
  EXPECT_TRUE(waitUntil([&] { return harness->requestedPages.back() == "Pellora.openIndex"; }));
  EXPECT_EQ(setting("autoUrl"), "1");
}

TEST_F(AddressPage, CancelOrDismissDoNothingMore) {
  for (bool dismiss : {false, true}) {
    SCOPED_TRACE(dismiss ? "dismissed" : "取消");
    // Both rounds share one app, so the second also shows that the page can fetch again after a
    // cancelled offer.
    if (!harness) startApp();
    const size_t pagesBefore = harness->requestedPages.size();
    harness->click("button");
    auto* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    if (dismiss) {
      dialog->dismiss();
    } else {
      dialog->choose("取消");
    }
    EXPECT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(harness->requestedPages.size(), pagesBefore);
    EXPECT_EQ(setting("autoUrl"), std::nullopt);
    std::string seen;
    // The answer alone is expected: a fetched answer replaces the content, so the help is gone,
    // unlike at the start.
    EXPECT_TRUE(waitForScript(*page->web, "document.body.innerHTML",
                              forum.defaultAddressAnswer().body, &seen))
        << seen;
  }
}

TEST_F(AddressPage, FailuresShowTheFailureTextAndKeepEarlierValues) {
  struct Case {
    const char* what;
    TestForum::Answer answer;
    // True when the body matches and is therefore stored and offered; false when the failure text
    // is expected.
    bool stored;
  };
  // Matching looks at the body, not the status: a 503 with a usable body counts as an answer,
  // while a 200 with a line break before the tag does not. The stored case has to stay last, since
  // it overwrites the values the earlier cases expect untouched.
  const std::vector<Case> cases = {
      {"no match", {200, "<p>维护中</p>", 0, false}, false},
      {"empty body", {200, "", 0, false}, false},
      {"line break before <", {200, "<b>h.example|http://h.example/\n</b>", 0, false}, false},
      {"broken connection", {200, "", 0, true}, false},
      {"error status with a matching body",
       {503, "<b>e.example|http://e.example/</b>", 0, false},
       true},
  };
  startApp();
  platform::LocalSettings::current().insert("privateUrl", "earlier.example");
  platform::LocalSettings::current().insert("newHtml", "earlier");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    forum.setAddressAnswer(c.answer);
    harness->click("button");
    if (c.stored) {
      auto* dialog = waitForDialog();
      ASSERT_NE(dialog, nullptr);
      dialog->choose("取消");
      EXPECT_TRUE(waitUntil([&] { return idle(); }));
      EXPECT_EQ(setting("privateUrl"), "e.example");
      EXPECT_TRUE(waitForScript(*page->web, "document.body.innerHTML", c.answer.body));
    } else {
      std::string seen;
      EXPECT_TRUE(waitForScript(*page->web, "document.body.innerHTML", "获取失败", &seen)) << seen;
      EXPECT_TRUE(waitUntil([&] { return idle(); }));
      EXPECT_TRUE(platform::MessageDialog::openDialogs().empty());
      EXPECT_EQ(setting("privateUrl"), "earlier.example");
      EXPECT_EQ(setting("newHtml"), "earlier");
    }
  }
}

TEST_F(AddressPage, TheRingAndTheButtonDuringASlowFetch) {
  startApp();
  auto answer = forum.defaultAddressAnswer();
  // The delay of 1.5 seconds keeps the request open long enough to look at the busy state before
  // the answer arrives.
  answer.delayMs = 1500;
  forum.setAddressAnswer(answer);
  bool asked = false;
  // Collects with |= so that a later request for another path cannot reset the flag.
  forum.onRequest.connect(
      [&](const TestForum::Request& r) { asked |= r.path == "/app/listapp.php"; });
  EXPECT_TRUE(idle());
  harness->click("button");
  ASSERT_TRUE(waitUntil([&] { return asked; }));
  EXPECT_TRUE(page->loadingRing->get_spinning());
  EXPECT_FALSE(page->button->get_sensitive());
  auto* dialog = waitForDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->choose("取消");
  EXPECT_TRUE(waitUntil([&] { return idle(); }));
}

TEST_F(AddressPage, ATappedLinkGoesToTheBrowserAndTheContentStays) {
  platform::LocalSettings::current().insert(
      "newHtml", "<a id='l' href='http://elsewhere.example/x?y=1'>链接</a>");
  std::vector<std::string> launched;
  // Keeps the addresses handed to the launcher and reports success. The recorder is static and
  // refers to a local vector, so it is removed again at the end of the test.
  platform::Launcher::setRecorder([&](const std::string& uri) {
    launched.push_back(uri);
    return true;
  });
  startApp();
  ASSERT_TRUE(waitForScript(*page->web, "document.querySelectorAll('a').length", "1"));
  const std::string before = body();
  // The trailing 'ok' gives the script a plain string as its result, since click() itself returns
  // undefined.
  evalScript(*page->web, "document.getElementById('l').click(); 'ok'");
  ASSERT_TRUE(waitUntil([&] { return !launched.empty(); }));
  EXPECT_EQ(launched[0], "http://elsewhere.example/x?y=1");
  EXPECT_EQ(body(), before);
  platform::Launcher::setRecorder({});
}

TEST_F(AddressPage, AppBarCommands) {
  startApp();
  harness->click("goSettings");
  EXPECT_EQ(harness->requestedPages.back(), "Pellora.settings");
  harness->frame().Navigate("Pellora.MainPage");
  ASSERT_TRUE(harness->waitForPage("Pellora.MainPage"));
  EXPECT_EQ(harness->page(), page);  // the frame keeps the instance
  harness->click("goIndex");
  EXPECT_EQ(harness->requestedPages.back(), "Pellora.openIndex");
  harness->frame().Navigate("Pellora.MainPage");
  harness->click("goExit");
  // Exit is read as a request on the app object, which still exists at this point and can be
  // asked.
  EXPECT_TRUE(harness->app().exitRequested());
}

}  // namespace
