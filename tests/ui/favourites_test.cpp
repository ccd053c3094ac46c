// Favourites: the add command, the list newest first, reopening, deleting, each visit afresh.
#include "tests/ui/support/favourites.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include "core/pure/navigation_parameter.h"
#include "core/pure/unix_seconds.h"
#include "favourites/addFav.h"
#include "favourites/favorite.h"
#include "favourites/pure/record_line.h"
#include "platform/debug.h"
#include "platform/dialog.h"
#include "platform/settings.h"
#include "reader/ThreadPageBase.h"
#include "tests/forum/forum.h"
#include "tests/support/mounts.h"
#include "tests/ui/support/forum_app.h"
#include "tests/ui/support/harness.h"
#include "tests/ui/support/web.h"

using namespace Pellora;
using namespace Pellora::testing;

namespace {

// Follows a favourite from the add command through the list and back to a thread, with fav.db as
// the state they share. An add appends a record, a visit of the list reads the file and shows it
// in reverse, and a delete writes it back without the records of one id. Most tests prepare the
// file, start the app, act on the page and compare the file byte for byte. Work continues on the
// main loop after an action, so results are awaited, and dialogs are closed before the next step
// looks for one.
const char* const kEmptyText = "您的收藏夹似乎空空如也";

// Builds a record in the file's own form, so expected contents can be compared as bytes. Nothing
// is escaped: a title "B<QX;Fav>extra" gives a line with four fields, which one test uses on
// purpose.
std::string line(const std::string& id, const std::string& url, const std::string& title) {
  return id + "<QX;Fav>" + url + "<QX;Fav>" + title + "\r\n";
}

// The thread's document title without the forum's suffix.
std::string ownTitle(int tid) {
  std::string title = TestForum::threadDocumentTitle(tid);
  const std::string_view suffix = TestForum::kTitleSuffix;
  // The length is compared first, because the subtraction would wrap around for a title shorter
  // than the suffix. A title that is nothing but the suffix is refused too.
  EXPECT_TRUE(title.size() > suffix.size() &&
              title.compare(title.size() - suffix.size(), suffix.size(), suffix) == 0);
  return title.substr(0, title.size() - suffix.size());
}

// Fixture for tests of fav.db and the pages around it. It hides the waiting for page changes and
// dialogs, so a test can go straight on to its next step.
class Favourites : public ForumAppTest {
 protected:
  void SetUp() override {
    // Fixed before the base class sets up the app, because the date texts depend on both. In this
    // zone, eight hours ahead of UTC, second 0 reads 01/01/70 08:00:00.
    g_setenv("TZ", "Asia/Shanghai", TRUE);
    g_setenv("LC_ALL", "C.UTF-8", TRUE);
    ForumAppTest::SetUp();
  }
  // The observer is global and may refer to a vector local to a test, so it is dropped as soon as
  // that test is over.
  void TearDown() override { platform::setDebugLineObserver({}); }

  // A new visit of the favourites page, once the read has put `count` records on screen.
  std::shared_ptr<favorite> visit(size_t count) {
    // Remembered because a visit builds a new page. When the list is already open, checking the
    // type alone would return the old page with its old records.
    const auto before = harness->page();
    harness->frame().Navigate("Pellora.favorite");
    EXPECT_TRUE(
        waitUntil([&] { return harness->page() != before && harness->pageAs<favorite>(); }));
    auto page = harness->pageAs<favorite>();
    if (!page) return nullptr;
    // The records arrive in the model first and their rows on screen later, so both counts are
    // awaited. Tests may then index the shown items.
    EXPECT_TRUE(waitUntil([&] {
      return page->ViewModel->Recordings->get_n_items() == count &&
             shownItems(*page).size() == count;
    }));
    return page;
  }

  // Waits for the one dialog, checks its text and closes it.
  void closeDialog(const std::string& expected) {
    auto* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->content(), expected);
    dialog->dismiss();
    // Waits until the dialog is really gone; otherwise the next waitForDialog() could pick up this
    // one again.
    EXPECT_TRUE(waitUntil([] { return platform::MessageDialog::openDialogs().empty(); }));
  }

  // The flag selects the order of work: true follows the rewriting page, false the plain one. The
  // tests run both, as their errors differ when an address is missing.
  void add(OwnWebView& view, const std::string& thisUri, bool addressBeforeRead) {
    addFavourite(view.page, *view.web, thisUri, addressBeforeRead);
  }
};

TEST_F(Favourites, TwoAddsWriteTwoLinesOldestFirstAndTheListShowsThemNewestFirst) {
  startApp();
  const int plainTid = TestForum::threadsOn(1)[0], htmlTid = TestForum::threadsOn(2)[0];
  const std::string plainUrl = forum.url(TestForum::threadPath(plainTid, false));
  const std::string htmlUrl = forum.url(TestForum::threadPath(htmlTid, true));
  // Taken before and after the adds as bounds for the record ids, which are Unix seconds. The
  // bounds are inclusive, because everything may happen within one second.
  const int64_t before = unixSeconds();
  // Each thread page, as the user adds from it: the plain page lets its web view load the
  // thread, the rewriting page fetches it and shows it from text.
  for (const auto& [type, url, tid] : {std::tuple{"Pellora.openThread", plainUrl, plainTid},
                                       std::tuple{"Pellora.openHtml", htmlUrl, htmlTid}}) {
    SCOPED_TRACE(type);
    harness->frame().Navigate(type, std::any(NavigationParameter{{"url", url}}));
    ASSERT_TRUE(harness->waitForPage(type));
    auto page = harness->pageAs<ThreadPageBase>();
    // The record's title comes from the loaded document, so the add has to wait until that title
    // is there.
    ASSERT_TRUE(waitUntil(
        [&] { return page->web->documentTitle() == TestForum::threadDocumentTitle(tid); }));
    harness->click("goAddFav");
    closeDialog("收藏成功");
  }
  const int64_t after = unixSeconds();

  std::vector<ParsedRecord> records;
  ASSERT_TRUE(waitUntil([&] {
    records = parseRecords(favBytes().value_or(""));
    return records.size() == 2;
  }));
  // parseRecords() gives the newest record first, so records[1] is the first add. The file has the
  // opposite order, hence the swapped indices here.
  const std::string expected =
      line(records[1].id, "http://***" + TestForum::threadPath(plainTid, false),
           ownTitle(plainTid)) +
      line(records[0].id, "http://***" + TestForum::threadPath(htmlTid, true), ownTitle(htmlTid));
  EXPECT_EQ(favBytes(), expected);
  for (const auto& r : records) {
    EXPECT_GE(std::stoll(r.id), before);
    EXPECT_LE(std::stoll(r.id), after);
  }

  auto page = visit(2);
  ASSERT_TRUE(page);
  EXPECT_EQ(modelTitles(*page), (std::vector<std::string>{ownTitle(htmlTid), ownTitle(plainTid)}));
  EXPECT_EQ(shownTitles(*page), modelTitles(*page));
  EXPECT_TRUE(platform::MessageDialog::openDialogs().empty());
  waitForPaint(*harness->app().window().gtkWindow());
  harness->screenshot("favourites-two-adds");
}

TEST_F(Favourites, EachPageTakesItsAddressAndLeavesOtherHostsAlone) {
  startApp();
  const int tid = TestForum::threadsOn(1)[1];
  const std::string shown = forum.url(TestForum::threadPath(tid, false));
  // The same server and port under another host name. The page loads alike, but the host no longer
  // equals the one in the web view's address.
  const std::string otherHost =
      "http://localhost:" + std::to_string(forum.port()) + TestForum::threadPath(tid, true);
  struct Case {
    const char* what;
    bool addressBeforeRead;
    std::string thisUri;
    std::string stored;
  };
  // The web view shows the same address in the three cases, and that address is what gets stored.
  // Its host becomes *** only when thisUri has the same host, as in the last case; the first two
  // keep the full address.
  const std::vector<Case> cases = {
      {"rewriting page, web view shows an address", true, otherHost, shown},
      {"plain page, thisUri on another host", false, otherHost, shown},
      {"plain page, same host", false, shown, "http://***" + TestForum::threadPath(tid, false)},
  };
  OwnWebView view;
  ASSERT_TRUE(view.show([&] { view.web->navigate(shown); }, TestForum::threadDocumentTitle(tid)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the file between cases, so the wait for exactly one record cannot be met by an
    // earlier one.
    writeFav("");
    add(view, c.thisUri, c.addressBeforeRead);
    closeDialog("收藏成功");
    std::vector<ParsedRecord> records;
    ASSERT_TRUE(waitUntil([&] {
      records = parseRecords(favBytes().value_or(""));
      return records.size() == 1;
    }));
    EXPECT_EQ(records[0].url, c.stored);
  }
}

TEST_F(Favourites, AFailedAddWritesNothingAndShowsTheWholeError) {
  startApp();
  const int tid = TestForum::threadsOn(1)[0];
  const std::string url = forum.url(TestForum::threadPath(tid, false));
  struct Case {
    const char* what;
    bool addressBeforeRead;
    bool unreadable;  // fav.db is a folder
    bool load;
    // Only the beginning of the expected text, as the system's own error wording follows it in the
    // first two cases.
    std::string text;
  };
  const std::vector<Case> cases = {
      {"plain page, unreadable file", false, true, true, "Pellora::platform::GErrorException: "},
      {"rewriting page, unreadable file", true, true, true, "Pellora::platform::GErrorException: "},
      {"plain page, no address", false, false, false,
       "std::runtime_error: the web view shows no address\n   at addFav: taking the address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder in the file's place makes the read fail whatever the user's rights are, which
    // removing permissions would not do for root.
    if (c.unreadable) g_mkdir_with_parents(favPath().c_str(), 0700);
    // A fresh view for each case: the last one must have no address, and a shared view would still
    // show the thread loaded before.
    OwnWebView view;
    if (c.load) {
      ASSERT_TRUE(view.show([&] { view.web->navigate(url); }, TestForum::threadDocumentTitle(tid)));
    }
    add(view, url, c.addressBeforeRead);
    auto* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    const std::string text = dialog->content();
    EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
    if (c.unreadable) {
      // The error names its cause first and the step on a following line, so the user learns both
      // what failed and where.
      EXPECT_NE(text.find("\n   at addFav: reading fav.db"), std::string::npos) << text;
    }
    dialog->dismiss();
    EXPECT_TRUE(waitUntil([] { return platform::MessageDialog::openDialogs().empty(); }));
    EXPECT_EQ(g_file_test(favPath().c_str(), G_FILE_TEST_IS_DIR), c.unreadable);
    if (!c.unreadable) {
      EXPECT_EQ(favBytes(), std::nullopt);
    }
    // Clears the folder for the next case. In the case without one there is nothing to remove, and
    // the result is ignored.
    g_rmdir(favPath().c_str());
  }
}

TEST_F(Favourites, TheListIsNewestFirstWithLocalDatesAndPassesOverBrokenLines) {
  // Six lines, three of them records. The empty line, the one without separators and the one that
  // begins with a separator and has only two fields are passed over. The last record has an empty
  // title and still counts.
  writeFav(line("0", "http://***/read.php?tid=1", "A") + "\r\n" + "坏行\r\n" +
           line("86400", "http://***/read.php?tid=2", "B") + "<QX;Fav>extra\r\n" +
           line("1481328000", "http://other.example/x", ""));
  std::vector<std::string> debugLines;
  platform::setDebugLineObserver([&](std::string_view l) { debugLines.emplace_back(l); });
  startApp();
  auto page = visit(3);
  ASSERT_TRUE(page);
  struct Shown {
    std::string id, title, date, url;
    bool operator==(const Shown&) const = default;
  };
  std::vector<Shown> model;
  for (guint i = 0; i < 3; ++i) {
    auto r = page->ViewModel->Recordings->get_item(i);
    model.push_back({r->id, r->title, r->date, r->url});
  }
  // 1481328000 is exactly 17145 days of 86400 seconds, midnight UTC on 10 December 2016, so the
  // local time is 08:00. The date is written month first.
  EXPECT_EQ(model, (std::vector<Shown>{
                       {"1481328000", "", "12/10/16 08:00:00", "http://other.example/x"},
                       {"86400", "B", "01/02/70 08:00:00", "http://***/read.php?tid=2"},
                       {"0", "A", "01/01/70 08:00:00", "http://***/read.php?tid=1"},
                   }));
  const auto items = shownItems(*page);
  ASSERT_EQ(items.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(items[i]->titleText.get_text().raw(), model[i].title);
    EXPECT_EQ(items[i]->dateText.get_text().raw(), model[i].date);
  }
  EXPECT_TRUE(platform::MessageDialog::openDialogs().empty());
  // Exactly one: the broken line is reported when the file is read, and not a second time while
  // the list is shown.
  EXPECT_EQ(std::count_if(debugLines.begin(), debugLines.end(),
                          [](const std::string& l) { return l.find("坏行") != std::string::npos; }),
            1);
}

TEST_F(Favourites, NoRecordsShowTheEmptyMessage) {
  struct Case {
    const char* what;
    std::optional<std::string> bytes;  // none: no file; "/": a folder in its place
    size_t records;
  };
  // The last case lists its record and gets the empty message as well, so the message does not
  // follow from the number of records shown.
  const std::vector<Case> cases = {
      {"no file", std::nullopt, 0},
      {"empty file", "", 0},
      {"unreadable file", "/", 0},
      {"one line without its end", "7<QX;Fav>http://***/x<QX;Fav>T", 1},
  };
  startApp();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes a file or an empty folder alike, so whatever the previous case left behind is gone
    // before this one begins.
    g_remove(favPath().c_str());
    if (c.bytes == "/")
      g_mkdir_with_parents(favPath().c_str(), 0700);
    else if (c.bytes)
      writeFav(*c.bytes);
    auto page = visit(c.records);
    ASSERT_TRUE(page);
    closeDialog(kEmptyText);
    EXPECT_EQ(page->ViewModel->Recordings->get_n_items(), c.records);
    if (c.bytes == "/") {
      EXPECT_TRUE(g_file_test(favPath().c_str(), G_FILE_TEST_IS_DIR));
    }
  }
}

TEST_F(Favourites, ATapReopensOnTheCurrentForumHostInTheChosenPage) {
  const int tid = TestForum::threadsOn(1)[0];
  const std::string path = TestForum::threadPath(tid, false);
  // Another name for the same test server. It tells the saved host apart from the forum's usual
  // one while both can be loaded.
  const std::string privateHost = "localhost:" + std::to_string(forum.port());
  writeFav(line("100", "http://***" + path, "A"));
  auto& settings = platform::LocalSettings::current();
  // A marker that must survive: the tapped address travels to the thread page as a parameter and
  // not through this setting.
  settings.insert("openThreadUrl", "http://untouched.example/read.php?tid=1");
  struct Case {
    const char* what;
    std::string privateUrl, autoUrlZeph, disPic;
    std::string page, url;
  };
  // The *** in the record is filled in at the tap: with autoUrlZeph empty the saved privateUrl is
  // taken, with "1" the forum's own host. disPic decides separately which page opens.
  const std::vector<Case> cases = {
      {"saved host", privateHost, "", "", "Pellora.openThread", "http://" + privateHost + path},
      {"autoUrlZeph on", privateHost, "1", "", "Pellora.openThread", forum.url(path)},
      {"no saved host", "", "1", "", "Pellora.openThread", forum.url(path)},
      {"disPic on", privateHost, "", "1", "Pellora.openHtml", "http://" + privateHost + path},
  };
  startApp();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settings.insert("privateUrl", c.privateUrl);
    settings.insert("autoUrlZeph", c.autoUrlZeph);
    settings.insert("disPic", c.disPic);
    auto page = visit(1);
    ASSERT_TRUE(page);
    // Emitted in place of a tap on the first row. The position is passed as unsigned, because a
    // signal emission with variable arguments does not convert types.
    g_signal_emit_by_name(page->favList->gobj(), "activate", 0u);
    EXPECT_EQ(harness->requestedPages.back(), c.page);
    ASSERT_TRUE(harness->waitForPage(c.page));
    auto thread = harness->pageAs<ThreadPageBase>();
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->thisUri, c.url);
    EXPECT_EQ(settings.lookup("openThreadUrl"), "http://untouched.example/read.php?tid=1");
    // The host was put into a copy. The record keeps its ***, so a later tap can resolve it with
    // other settings.
    EXPECT_EQ(page->ViewModel->Recordings->get_item(0)->url, "http://***" + path);
  }
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

TEST_F(Favourites, ADeleteTakesEveryRecordOfThatIdAndKeepsTheOrder) {
  // P1 and P2 share id 300, as two adds within one second would. The id is the only key a delete
  // uses, so the two go together.
  const std::string a = line("100", "http://***/a", "A"), b = line("200", "http://***/b", "B"),
                    p1 = line("300", "http://***/p1", "P1"),
                    p2 = line("300", "http://***/p2", "P2"), c = line("400", "http://***/c", "C");
  writeFav(a + b + p1 + p2 + c);
  startApp();
  auto page = visit(5);
  ASSERT_TRUE(page);
  ASSERT_EQ(shownTitles(*page), (std::vector<std::string>{"C", "P2", "P1", "B", "A"}));

  // Looks the row up again for each delete, since rows disappear as the list changes and a kept
  // pointer could be stale.
  auto itemTitled = [&](const std::string& title) -> FavoriteItem* {
    for (auto* item : shownItems(*page))
      if (item->titleText.get_text().raw() == title) return item;
    return nullptr;
  };
  // Both gestures open the same menu. Their signals differ: the click passes a press count before
  // the coordinates, the long press only the coordinates.
  auto deleteBy = [&](const std::string& title, bool rightClick) {
    FavoriteItem* item = itemTitled(title);
    ASSERT_NE(item, nullptr) << title;
    if (rightClick)
      g_signal_emit_by_name(item->rightTapped->gobj(), "pressed", 1, 10.0, 10.0);
    else
      g_signal_emit_by_name(item->holding->gobj(), "pressed", 10.0, 10.0);
    ASSERT_TRUE(waitUntil([&] { return item->menu.get_visible(); }));
    g_signal_emit_by_name(item->deleteItem.gobj(), "clicked");
  };

  deleteBy("B", false);  // press and hold
  // Screen and file are awaited separately, because the row can vanish before the file has been
  // written.
  EXPECT_TRUE(waitUntil([&] {
    return shownTitles(*page) == std::vector<std::string>{"C", "P2", "P1", "A"};
  }));
  EXPECT_TRUE(waitForFav(a + p1 + p2 + c));

  deleteBy("P1", true);  // right click; its twin of the same second goes too
  EXPECT_TRUE(waitUntil([&] { return shownTitles(*page) == std::vector<std::string>{"C", "A"}; }));
  EXPECT_EQ(modelTitles(*page), (std::vector<std::string>{"C", "A"}));
  EXPECT_TRUE(waitForFav(a + c));

  // Two deletes without waiting for the file in between. The second has to build on the result of
  // the first, or C would come back.
  deleteBy("C", true);
  deleteBy("A", false);
  EXPECT_TRUE(waitUntil([&] { return page->ViewModel->Recordings->get_n_items() == 0; }));
  EXPECT_TRUE(waitForFav(""));  // the file stays, empty

  page = visit(0);
  closeDialog(kEmptyText);
}

TEST_F(Favourites, AnAddAfterTheLastDeleteReachesTheFile) {
  writeFav(line("100", "http://***/a", "A"));
  startApp();
  auto page = visit(1);
  ASSERT_TRUE(page);
  FavoriteItem* item = shownItems(*page).at(0);
  g_signal_emit_by_name(item->rightTapped->gobj(), "pressed", 1, 10.0, 10.0);
  g_signal_emit_by_name(item->deleteItem.gobj(), "clicked");
  // Waits until the last delete has reached the disk, so the add below starts from a file that
  // exists but is empty.
  ASSERT_TRUE(waitForFav(""));

  OwnWebView view;
  const int tid = TestForum::threadsOn(1)[0];
  const std::string url = forum.url(TestForum::threadPath(tid, false));
  ASSERT_TRUE(view.show([&] { view.web->navigate(url); }, TestForum::threadDocumentTitle(tid)));
  add(view, url, false);
  closeDialog("收藏成功");
  EXPECT_TRUE(waitUntil([&] { return parseRecords(favBytes().value_or("")).size() == 1; }));
}

TEST_F(Favourites, EachVisitReadsTheFileAfresh) {
  const int tid = TestForum::threadsOn(1)[0];
  const std::string a = line("100", "http://***" + TestForum::threadPath(tid, false), "A");
  writeFav(a);
  startApp();
  auto first = visit(1);
  ASSERT_TRUE(first);
  g_signal_emit_by_name(first->favList->gobj(), "activate", 0u);
  ASSERT_TRUE(harness->waitForPage("Pellora.openThread"));
  // Changes the file behind the page's back while the thread is open. Only a new read on return
  // can bring up B.
  writeFav(a + line("200", "http://***/b", "B"));  // as an add on the thread page writes it

  harness->frame().GoBack();
  ASSERT_TRUE(harness->waitForPage("Pellora.favorite"));
  auto second = harness->pageAs<favorite>();
  // Going back creates the page anew, unlike the address page, whose instance the frame keeps.
  EXPECT_NE(second, first);
  EXPECT_TRUE(waitUntil([&] {
    return shownTitles(*second) == std::vector<std::string>{"B", "A"};
  }));

  harness->click("goBack");
  EXPECT_TRUE(harness->waitForPage("Pellora.MainPage"));
}

TEST_F(Favourites, WithTheDataFolderFullAnAddLeavesTheFileAsItWasAndSaysWhy) {
  startApp();
  const int tid = TestForum::threadsOn(1)[0];
  auto thread = harness->pageAs<ThreadPageBase>();
  harness->frame().Navigate(
      "Pellora.openThread",
      std::any(NavigationParameter{{"url", forum.url(TestForum::threadPath(tid, false))}}));
  ASSERT_TRUE(harness->waitForPage("Pellora.openThread"));
  thread = harness->pageAs<ThreadPageBase>();
  ASSERT_TRUE(waitUntil(
      [&] { return thread->web->documentTitle() == TestForum::threadDocumentTitle(tid); }));

  Mounts mounts;
  // 65536 bytes, small enough to fill quickly. The mount covers what was in the folder, so the old
  // record is written after it and before the space is used up.
  if (!mounts.smallTmpfs(platform::LocalFolder::path(), 64 * 1024)) GTEST_SKIP() << mounts.failure;
  const std::string before = line("1481328000", "http://***/read.php?tid=1", "旧的收藏");
  writeFav(before);
  Mounts::fillUp(platform::LocalFolder::path());
  harness->click("goAddFav");
  auto* dialog = waitForDialog();
  ASSERT_NE(dialog, nullptr);
  const std::string text = dialog->content();
  EXPECT_EQ(text.rfind("Pellora::platform::GErrorException: ", 0), 0u) << text;
  // The message joins the system's reason to the step that failed; here reading worked and only
  // saving did not.
  EXPECT_NE(text.find("No space left on device\n   at addFav: saving fav.db"), std::string::npos)
      << text;
  dialog->dismiss();
  // The old content is intact, so a save must not empty the file before the new content is safely
  // written.
  EXPECT_EQ(favBytes(), before);
}

TEST_F(Favourites, ADeleteKeepsEveryOtherLineByteForByte) {
  // Lines that a parse and rewrite would damage: one without fields, one with a fourth field, one
  // with bytes that are not UTF-8 and one without its line end.
  const std::string broken = "坏行 without fields\r\n",
                    fourFields = line("200", "http://***/b", "B<QX;Fav>extra"),
                    notUtf8 = line("300", "http://***/c", "C\xFF\xFE"),
                    gone = line("400", "http://***/d", "D"),
                    noEnd = "500<QX;Fav>http://***/e<QX;Fav>E";
  writeFav(broken + fourFields + gone + "\r\n" + notUtf8 + noEnd);
  startApp();
  // Four, since the line with extra fields, the one with invalid bytes and the one without an end
  // are listed besides D; only the line without fields and the empty one are not.
  auto page = visit(4);
  ASSERT_TRUE(page);
  FavoriteItem* item = nullptr;
  for (auto* i : shownItems(*page))
    if (i->titleText.get_text().raw() == "D") item = i;
  ASSERT_NE(item, nullptr);
  g_signal_emit_by_name(item->rightTapped->gobj(), "pressed", 1, 10.0, 10.0);
  g_signal_emit_by_name(item->deleteItem.gobj(), "clicked");
  // The expected file is the old one with D's line cut out. The empty line stays, and the last
  // line is not given an end.
  EXPECT_TRUE(waitForFav(broken + fourFields + "\r\n" + notUtf8 + noEnd));
  EXPECT_TRUE(platform::MessageDialog::openDialogs().empty());
}

TEST_F(Favourites, AFailedDeleteSaysWhyAndTheListShowsTheFile) {
  const std::string a = line("100", "http://***/a", "A"), b = line("200", "http://***/b", "B");
  writeFav(a + b);
  startApp();
  auto page = visit(2);
  ASSERT_TRUE(page);
  Mounts mounts;
  // Made read-only after the visit, so reading has worked and just the delete's write can fail.
  if (!mounts.readOnly(platform::LocalFolder::path())) GTEST_SKIP() << mounts.failure;
  FavoriteItem* item = shownItems(*page).at(0);
  g_signal_emit_by_name(item->rightTapped->gobj(), "pressed", 1, 10.0, 10.0);
  g_signal_emit_by_name(item->deleteItem.gobj(), "clicked");
  auto* dialog = waitForDialog();
  ASSERT_NE(dialog, nullptr);
  const std::string text = dialog->content();
  EXPECT_EQ(text.rfind(favorite::kDeleteFailedText, 0), 0u) << text;
  EXPECT_NE(text.find("Read-only file system"), std::string::npos) << text;
  // The list must match the file again: B, whose delete failed, is shown in its old place.
  EXPECT_TRUE(waitUntil([&] { return shownTitles(*page) == std::vector<std::string>{"B", "A"}; }));
  EXPECT_EQ(favBytes(), a + b);
  dialog->choose("确定");
}

TEST_F(Favourites, AnAddStartedWhileAnotherIsSavingKeepsBothRecords) {
  startApp();
  const int tid = TestForum::threadsOn(1)[0];
  const std::string url = forum.url(TestForum::threadPath(tid, false));
  writeFav(line("100", "http://***/a", "A"));
  OwnWebView view;
  ASSERT_TRUE(view.show([&] { view.web->navigate(url); }, TestForum::threadDocumentTitle(tid)));
  // The second add starts with no wait after the first, so the two overlap. If both read the file
  // before either saved, the later save would wipe out the earlier record and two would remain
  // instead of three.
  add(view, url, false);
  add(view, url, true);
  ASSERT_TRUE(waitUntil([] { return platform::MessageDialog::openDialogs().size() == 2; }));
  for (auto* dialog : platform::MessageDialog::openDialogs()) {
    EXPECT_EQ(dialog->content(), "收藏成功");
    dialog->dismiss();
  }
  const auto records = parseRecords(favBytes().value_or(""));
  ASSERT_EQ(records.size(), 3u);
  // Records are parsed newest first, so the one that was there from the beginning is last, at
  // index 2.
  EXPECT_EQ(records[2].title, "A");
}

TEST_F(Favourites, TheRewritingPageWithNoThreadOpenAddsNothing) {
  startApp();
  // Opened without a parameter, which leaves thisUri empty and gives the add no address to take.
  harness->frame().Navigate("Pellora.openHtml");
  ASSERT_TRUE(harness->waitForPage("Pellora.openHtml"));
  auto page = harness->pageAs<ThreadPageBase>();
  EXPECT_EQ(page->thisUri, "");
  harness->click("goAddFav");
  auto* dialog = waitForDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->content(),
            "std::runtime_error: the page has no address\n   at addFav: taking the address");
  dialog->dismiss();
  // The add stops before it touches the file, so none is created, not even an empty one.
  EXPECT_EQ(favBytes(), std::nullopt);
}

}  // namespace
