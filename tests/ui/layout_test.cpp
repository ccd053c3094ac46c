// Every page fits the phone-sized window: visiting it leaves the window 360 pixels wide.
#include <gtest/gtest.h>

#include "favourites/pure/record_line.h"
#include "platform/settings.h"
#include "tests/forum/forum.h"
#include "tests/ui/support/favourites.h"
#include "tests/ui/support/forum_app.h"
#include "tests/ui/support/harness.h"

using namespace Pellora;
using namespace Pellora::testing;

namespace {

constexpr int kPhoneWidth = 360;

class PhoneLayout : public ForumAppTest {
 protected:
  Gtk::Window& window() const { return *harness->app().window().gtkWindow(); }

  // The narrowest the window can be with what it shows now.
  int minimumWidth() const {
    int minimum = 0, natural = 0, baseline = 0;
    window().measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
    return minimum;
  }

  // After the page has been laid out and drawn, the window is as wide as before and could be.
  void expectFits(const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(waitForPaint(window()));
    ASSERT_TRUE(waitForPaint(window()));  // a size the page asked for takes a frame to apply
    EXPECT_LE(minimumWidth(), kPhoneWidth);
    EXPECT_EQ(window().get_width(), kPhoneWidth);
    harness->screenshot("phone-" + what);
  }
};

TEST_F(PhoneLayout, EveryPageKeepsTheWindow360Wide) {
  // A long title, so that the favourites list has to wrap it.
  writeFav(recordLine(1700000000, forum.url(TestForum::threadPath(101, false)),
                      std::string(40, 'W') + " 一个很长很长很长很长很长很长很长很长的帖子标题") +
           "\r\n");
  startApp();
  expectFits("MainPage");

  const std::string thread = forum.url(TestForum::threadPath(101, false));
  platform::LocalSettings::current().insert("openListUrl", forum.url(TestForum::boardPath(1)));
  openPage<platform::Page>("Pellora.openIndex");
  expectFits("openIndex");
  openPage<platform::Page>("Pellora.openList");
  expectFits("openList");
  openPage<platform::Page>("Pellora.openThread", thread);
  expectFits("openThread");
  openPage<platform::Page>("Pellora.openHtml", thread);
  expectFits("openHtml");
  openPage<platform::Page>("Pellora.openImage", forum.url(TestForum::picturePagePath(
                                                    thread, forum.url(TestForum::kLargePicture))));
  expectFits("openImage");

  auto fav = openPage<favorite>("Pellora.favorite");
  ASSERT_TRUE(waitUntil([&] { return !shownTitles(*fav).empty(); }));
  expectFits("favorite");

  auto settings = openPage<platform::Page>("Pellora.settings");
  auto* pivot = settings->findElement<Gtk::Stack>("pivot_Main");
  ASSERT_NE(pivot, nullptr);
  for (const char* tab : {"switches", "password", "about"}) {
    pivot->set_visible_child(tab);
    expectFits(std::string("settings-") + tab);
  }

  openPage<platform::Page>("Pellora.password");
  expectFits("password");

  // Going back through all of them keeps the width too.
  while (harness->frame().CanGoBack()) harness->frame().GoBack();
  expectFits("back");
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

}  // namespace
