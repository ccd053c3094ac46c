// Every forum page's app bar: the shared commands around the page's own, each command with one
// icon and one label wherever it shows.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/settings.h"
#include "tests/forum/forum.h"
#include "tests/ui/support/forum_app.h"
#include "tests/ui/support/harness.h"

using namespace Pellora;
using namespace Pellora::testing;

namespace {

struct Shown {
  std::string icon;
  std::string tooltip;
  std::string page;
};

class AppBar : public ForumAppTest {
 protected:
  // The names of the page's app-bar buttons in order; checks each one's look on the way and
  // against what other pages showed for the same name.
  std::vector<std::string> readBar(const platform::Page& page) {
    std::vector<std::string> names;
    auto* bar = page.findElement<Gtk::Box>("appBar");
    EXPECT_NE(bar, nullptr) << page.typeName();
    if (!bar) return names;
    auto theme = Gtk::IconTheme::get_for_display(Gdk::Display::get_default());
    for (Gtk::Widget* child = bar->get_first_child(); child; child = child->get_next_sibling()) {
      auto* button = dynamic_cast<Gtk::Button*>(child);
      EXPECT_NE(button, nullptr) << page.typeName();
      if (!button) continue;
      const std::string name = button->get_name();
      names.push_back(name);
      SCOPED_TRACE(page.typeName() + " " + name);
      // Pages and tests press a button by its element name.
      EXPECT_EQ(page.findElement<Gtk::Button>(name), button);
      const Shown shown{button->get_icon_name(), button->get_tooltip_text(), page.typeName()};
      EXPECT_TRUE(theme->has_icon(shown.icon)) << shown.icon;
      EXPECT_FALSE(shown.tooltip.empty());
      checkSame(name, shown);
    }
    return names;
  }

  void checkSame(const std::string& name, const Shown& shown) {
    auto [it, first] = seen_.emplace(name, shown);
    if (first) return;
    EXPECT_EQ(shown.icon, it->second.icon) << "as on " << it->second.page;
    EXPECT_EQ(shown.tooltip, it->second.tooltip) << "as on " << it->second.page;
  }

  std::map<std::string, Shown> seen_;
};

TEST_F(AppBar, EveryForumPageShowsTheSameIconForTheSameCommand) {
  startApp();
  platform::LocalSettings::current().insert("openListUrl", forum.url(TestForum::boardPath(1)));
  const std::string thread = threadUrl(101);
  using Names = std::vector<std::string>;
  struct ForumPage {
    std::string type;
    std::optional<std::string> url;
    Names own;  // the page's own commands, between the shared ones
  };
  const ForumPage pages[] = {
      {"Pellora.openIndex", std::nullopt, {"goIndex"}},
      {"Pellora.openList", std::nullopt, {"goClose", "goRefresh"}},
      {"Pellora.openThread", thread, {"goClose", "goRefresh", "goAddFav"}},
      {"Pellora.openHtml", thread, {"goClose", "goRefresh", "goAddFav"}},
  };
  for (const auto& [type, url, own] : pages) {
    auto page = openPage<platform::Page>(type, url);
    ASSERT_NE(page, nullptr) << type;
    Names expected = {"goBack", "goForward"};
    expected.insert(expected.end(), own.begin(), own.end());
    for (const char* name : {"goFav", "goSettings", "goMain", "goExit"}) expected.push_back(name);
    EXPECT_EQ(readBar(*page), expected) << type;
  }
  // The address page's own bar shows three of the same commands.
  auto main = openPage<platform::Page>("Pellora.MainPage");
  for (const char* name : {"goIndex", "goSettings", "goExit"}) {
    SCOPED_TRACE(name);
    auto* button = main->findElement<Gtk::Button>(name);
    ASSERT_NE(button, nullptr);
    checkSame(name, {button->get_icon_name(), button->get_tooltip_text(), main->typeName()});
  }
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

}  // namespace
