// A page's operations hold the page: the frame drops it in the middle of each kind of await the
// pages make, the operation goes on with the page alive, and the page ends only after it.
#include <glib/gstdio.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/init.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/http.h"
#include "platform/network.h"
#include "platform/page.h"
#include "platform/storage.h"
#include "tests/forum/forum.h"
#include "tests/ui/support/harness.h"

using namespace Pellora::platform;
using Pellora::testing::TestForum;
using Pellora::testing::waitUntil;

namespace {

std::vector<std::string> events;
TestForum* forum = nullptr;
constexpr const char* kFileName = "lifetime.txt";

enum class Kind { Http, FileRead, FileSave, Dialog, Cookies, Idle, Timer };

// Completes from the main loop: at its next idle turn, or after a delay.
Task<void> loopTurn(int delayMs) {
  const Completion<bool> done;
  if (delayMs == 0)
    Glib::signal_idle().connect_once([done] { done.set(true); });
  else
    Glib::signal_timeout().connect_once([done] { done.set(true); }, delayMs);
  co_await done;
}

class AwaitingPage : public Page {
 public:
  explicit AwaitingPage(NavigationCacheMode mode) {
    loadComponent(Gtk::Builder::create_from_string(
        "<interface><object class='GtkBox' id='page'/></interface>"));
    setNavigationCacheMode(mode);
  }
  ~AwaitingPage() override {
    canary_ = 0;
    events.push_back("destroyed");
  }
  void OnStarted() override { events.push_back("started"); }
  void OnNavigatedTo(const NavigationEventArgs&) override { events.push_back("to"); }

  FireAndForget awaitOne(Kind kind) {
    events.push_back("began");
    try {
      co_await operation(kind);
    } catch (const std::exception& e) {
      events.push_back(std::string("failed: ") + e.what());
    }
    // What a page does after its await: its own members and widgets.
    events.push_back(canary_ == kAlive ? "resumed alive" : "resumed on a dead page");
    content().set_name("resumed");
  }

 private:
  static Task<void> operation(Kind kind) {
    switch (kind) {
      case Kind::Http: {
        HttpClient client(1 << 20);
        co_await client.get("http://127.0.0.1:" + std::to_string(forum->port()) +
                            "/fault/slow?ms=300");
        break;
      }
      case Kind::FileRead:
        co_await LocalFolder::ReadBytesAsync(kFileName);
        break;
      case Kind::FileSave: {
        const Completion<SaveResult> saving = LocalFolder::ReplaceAsync(kFileName, "saved");
        const SaveResult saved = co_await saving;
        if (!saved.ok()) throw std::runtime_error(saved.message());
        break;
      }
      case Kind::Dialog: {
        MessageDialog dialog("lifetime");
        co_await dialog.ShowAsync();
        break;
      }
      case Kind::Cookies: {
        CookieManager cookies;
        co_await cookies.getCookies("http://127.0.0.1/");
        break;
      }
      case Kind::Idle:
        co_await loopTurn(0);
        break;
      case Kind::Timer:
        co_await loopTurn(300);
        break;
    }
  }

  static constexpr unsigned kAlive = 0x5eed;
  unsigned canary_ = kAlive;
};

class OtherPage : public Page {
 public:
  OtherPage() {
    loadComponent(Gtk::Builder::create_from_string(
        "<interface><object class='GtkBox' id='page'/></interface>"));
  }
};

Frame::PageFactory factory(NavigationCacheMode mode) {
  return [mode](const std::string& name) -> std::shared_ptr<Page> {
    if (name == "Awaiting") return std::make_shared<AwaitingPage>(mode);
    if (name == "Other") return std::make_shared<OtherPage>();
    return nullptr;
  };
}

struct AwaitCase {
  const char* name;
  Kind kind;
};

class Lifetime : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
    forum = new TestForum();
    forum->start();
  }
  static void TearDownTestSuite() {
    delete forum;
    forum = nullptr;
  }
  void SetUp() override {
    events.clear();
    const std::string path = LocalFolder::path() + "/" + kFileName;
    ASSERT_TRUE(g_file_set_contents(path.c_str(), "stored", -1, nullptr));
  }
};

void PrintTo(const AwaitCase& c, std::ostream* os) {
  *os << c.name;
}

class DroppedPage : public Lifetime, public ::testing::WithParamInterface<AwaitCase> {};

TEST_P(DroppedPage, TheOperationHoldsThePageUntilItEnds) {
  Frame frame(factory(NavigationCacheMode::Disabled));
  ASSERT_TRUE(frame.Navigate("Awaiting"));
  std::weak_ptr<Page> page = frame.Content();
  static_cast<AwaitingPage&>(*frame.Content()).awaitOne(GetParam().kind);
  ASSERT_TRUE(frame.Navigate("Other"));  // the frame no longer keeps it

  if (GetParam().kind == Kind::Dialog) {
    ASSERT_TRUE(waitUntil([] { return MessageDialog::openDialogs().size() == 1; }));
    // Several turns of the loop, well past the frame's own hold until idle.
    bool turned = false;
    Glib::signal_timeout().connect_once([&] { turned = true; }, 100);
    ASSERT_TRUE(waitUntil([&] { return turned; }));
    EXPECT_FALSE(page.expired()) << "the page went while its dialog was open";
    EXPECT_EQ(events, (std::vector<std::string>{"started", "to", "began"}));
    MessageDialog::openDialogs().front()->dismiss();
  }

  ASSERT_TRUE(waitUntil([&] { return page.expired(); }));
  // Nothing runs on the page after it ended, however long the loop goes on.
  bool later = false;
  Glib::signal_timeout().connect_once([&] { later = true; }, 400);
  ASSERT_TRUE(waitUntil([&] { return later; }));
  EXPECT_EQ(events,
            (std::vector<std::string>{"started", "to", "began", "resumed alive", "destroyed"}));
}

INSTANTIATE_TEST_SUITE_P(
    Awaits, DroppedPage,
    ::testing::Values(AwaitCase{"Http", Kind::Http}, AwaitCase{"FileRead", Kind::FileRead},
                      AwaitCase{"FileSave", Kind::FileSave}, AwaitCase{"Dialog", Kind::Dialog},
                      AwaitCase{"Cookies", Kind::Cookies}, AwaitCase{"Idle", Kind::Idle},
                      AwaitCase{"Timer", Kind::Timer}),
    [](const auto& info) { return std::string(info.param.name); });

// Started on a page that nothing owns yet (from its constructor), an operation fails at once
// instead of running on a page that may go before it resumes.
TEST_F(Lifetime, AnOperationStartedOnAPageNothingOwnsThrowsAndDoesNotRun) {
  {
    AwaitingPage unowned(NavigationCacheMode::Disabled);
    EXPECT_THROW(unowned.awaitOne(Kind::Idle), std::bad_weak_ptr);
    EXPECT_TRUE(events.empty());
  }
  EXPECT_EQ(events, (std::vector<std::string>{"destroyed"}));
}

// The frame starts a page once, after it holds it and before the first navigation to it; a
// kept page that comes back is not started again.
TEST_F(Lifetime, TheFrameStartsEachNewPageOnceBeforeItsFirstNavigation) {
  Frame frame(factory(NavigationCacheMode::Enabled));
  ASSERT_TRUE(frame.Navigate("Awaiting"));
  ASSERT_TRUE(frame.Navigate("Other"));
  ASSERT_TRUE(frame.Navigate("Awaiting"));
  EXPECT_EQ(events, (std::vector<std::string>{"started", "to", "to"}));
}

}  // namespace
