// The pages' web views share one web process, and every page survives the end of that process.
#include <gtest/gtest.h>
#include <signal.h>

#include "platform/settings.h"
#include "reader/openIndex.h"
#include "reader/openList.h"
#include "reader/openThread.h"
#include "shell/settings.h"
#include "tests/forum/forum.h"
#include "tests/support/processes.h"
#include "tests/ui/support/browse.h"
#include "tests/ui/support/forum_app.h"
#include "tests/ui/support/harness.h"
#include "tests/ui/support/web.h"

using namespace Pellora;
using namespace Pellora::testing;

namespace {

constexpr int kTid = 101;
constexpr int kFid = 1;

class WebProcess : public ForumAppTest {
 protected:
  // The board index, a board list tapped in it and a thread tapped in the list, all kept.
  void openThreePages() {
    platform::LocalSettings::current().insert("autoUrl", "1");
    startApp("Pellora.openIndex");
    index = harness->pageAs<openIndex>();
    ASSERT_TRUE(showsBoards());
    ASSERT_TRUE(
        clickLink(*index->web, "a[href='thread0806.php?fid=" + std::to_string(kFid) + "']"));
    ASSERT_TRUE(harness->waitForPage("Pellora.openList"));
    list = harness->pageAs<openList>();
    ASSERT_TRUE(showsList());
    ASSERT_TRUE(clickLink(*list->web, "a[href='read.php?tid=" + std::to_string(kTid) + "']"));
    ASSERT_TRUE(harness->waitForPage("Pellora.openThread"));
    thread = harness->pageAs<openThread>();
    ASSERT_TRUE(showsThread());
  }
  bool showsBoards() {
    return waitForScript(*index->web, "document.querySelectorAll('#boards a').length", "5");
  }
  bool showsList() {
    return waitUntil([&] { return list->web->documentTitle() == TestForum::boardTitle(kFid); });
  }
  bool showsThread() {
    const std::string url = forum.url(TestForum::threadPath(kTid, false));
    return waitUntil([&] {
      return thread->web->source() == url && !thread->loadingBar->get_visible() &&
             thread->web->documentTitle() == TestForum::threadDocumentTitle(kTid);
    });
  }
  // The notice the layer shows in place of a view whose process has ended, when it shows.
  static bool showsFailure(const platform::WebView& web) {
    for (GtkWidget* w = gtk_widget_get_first_child(gtk_widget_get_parent(web.widget())); w;
         w = gtk_widget_get_next_sibling(w)) {
      if (GTK_IS_LABEL(w) && gtk_widget_get_visible(w) && !gtk_widget_get_visible(web.widget()))
        return !std::string(gtk_label_get_text(GTK_LABEL(w))).empty();
    }
    return false;
  }

  std::shared_ptr<openIndex> index;
  std::shared_ptr<openList> list;
  std::shared_ptr<openThread> thread;
};

// The board index waits for its cookies before it loads; its process need not wait with it.
TEST_F(WebProcess, TheFirstPagesProcessStartsWithItsViewBeforeTheFirstBuild) {
  platform::LocalSettings::current().insert("autoUrl", "1");
  startApp("Pellora.openIndex");
  index = harness->pageAs<openIndex>();
  // The page has been made and the loop has not turned since: its build has not begun.
  EXPECT_EQ(webProcesses().size(), 1u);
  ASSERT_TRUE(showsBoards());
  EXPECT_EQ(webProcesses().size(), 1u);
}

TEST_F(WebProcess, TheIndexAListAndAThreadShareOneWebProcess) {
  openThreePages();
  EXPECT_EQ(webProcesses().size(), 1u);
  EXPECT_EQ(harness->frame().Content(), thread);

  // The settings' about page, a packaged page of its own scheme, too.
  harness->click("goSettings");
  ASSERT_TRUE(harness->waitForPage("Pellora.settings"));
  auto page = harness->pageAs<settings>();
  page->pivot_Main->set_visible_child("about");
  ASSERT_TRUE(waitUntil([&] { return page->web->documentTitle() == "关于本应用"; }));
  EXPECT_EQ(webProcesses().size(), 1u);
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

TEST_F(WebProcess, AKilledWebProcessLeavesEveryPageSayingSoAndARefreshOrTheNextLoadWorks) {
  openThreePages();
  const std::vector<int> pids = webProcesses();
  ASSERT_EQ(pids.size(), 1u);
  ASSERT_EQ(kill(pids[0], SIGKILL), 0);

  ASSERT_TRUE(waitUntil([&] {
    return showsFailure(*index->web) && showsFailure(*list->web) && showsFailure(*thread->web);
  }));

  // The page shown loads again on a refresh.
  harness->click("goRefresh");
  ASSERT_TRUE(showsThread());
  EXPECT_FALSE(showsFailure(*thread->web));

  // Closing the thread returns to the list, which says it failed until refreshed.
  harness->click("goClose");
  ASSERT_TRUE(harness->waitForPage("Pellora.openList"));
  EXPECT_TRUE(showsFailure(*list->web));
  harness->click("goRefresh");
  ASSERT_TRUE(waitUntil([&] { return !showsFailure(*list->web); }));
  ASSERT_TRUE(waitForScript(*list->web, "document.title", TestForum::boardTitle(kFid)));

  // The board index comes back with its next build.
  harness->click("goClose");
  ASSERT_TRUE(harness->waitForPage("Pellora.openIndex"));
  EXPECT_TRUE(showsFailure(*index->web));
  harness->click("goIndex");
  ASSERT_TRUE(showsBoards());
  EXPECT_FALSE(showsFailure(*index->web));
  // And a link tapped there works as before.
  ASSERT_TRUE(clickLink(*index->web, "a[href='thread0806.php?fid=2']"));
  ASSERT_TRUE(harness->waitForPage("Pellora.openList"));
  auto another = harness->pageAs<openList>();
  ASSERT_TRUE(waitUntil([&] { return another->web->documentTitle() == TestForum::boardTitle(2); }));
  // New pages share one process again: a thread opened from there starts none of its own.
  const size_t before = webProcesses().size();
  ASSERT_TRUE(clickLink(*another->web, "a[href^='read.php']"));
  ASSERT_TRUE(harness->waitForPage("Pellora.openThread"));
  auto next = harness->pageAs<openThread>();
  ASSERT_TRUE(
      waitUntil([&] { return !next->web->source().empty() && !next->loadingBar->get_visible(); }));
  EXPECT_LE(webProcesses().size(), before);
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

}  // namespace
