// The address page: the start content, the address request and its answers, the commands.
#include <gtest/gtest.h>

#include "platform/launcher.h"
#include "platform/settings.h"
#include "reader/MainPage.h"
#include "tests/forum/forum.h"
#include "tests/ui/support/forum_app.h"
#include "tests/ui/support/harness.h"
#include "tests/ui/support/web.h"
#include "tests/unit/support/mounts.h"

using namespace Pellora;
using namespace Pellora::testing;

namespace {

const char* const kOffText =
    "获取地址成功！\n\n是否设置客户端开启时，自动载入官方免代理地址？\n您今后也可以在<设置>"
    "中启用或取消";
const char* const kOnText = "获取地址成功！\n\n是否立刻转入官方免代理地址？";

class AddressPage : public ForumAppTest {
 protected:
  void startApp() {
    ForumAppTest::startApp();
    page = harness->pageAs<MainPage>();
  }
  std::string body() {
    return evalScript(*page->web, "document.body.innerHTML").value_or("<none>");
  }
  bool idle() { return !page->loadingRing->get_spinning() && page->button->get_sensitive(); }
  std::optional<std::string> setting(const char* key) {
    return platform::LocalSettings::current().lookup(key);
  }

  std::shared_ptr<MainPage> page;
};

TEST_F(AddressPage, StartContentIsTheSavedAnswerThenTheHelp) {
  platform::LocalSettings::current().insert("newHtml",
                                            "<b>saved.example|http://saved.example/</b>");
  startApp();
  std::string seen;
  EXPECT_TRUE(waitForScript(
      *page->web, "document.body.innerHTML",
      std::string("<b>saved.example|http://saved.example/</b>") + MainPage::kHelpText, &seen))
      << seen;
}

TEST_F(AddressPage, FirstStartShowsTheHelpAlone) {
  startApp();
  std::string seen;
  EXPECT_TRUE(waitForScript(*page->web, "document.body.innerHTML", MainPage::kHelpText, &seen))
      << seen;
  EXPECT_TRUE(waitForScript(*page->web, "document.querySelectorAll('p').length", "3"));
}

TEST_F(AddressPage, AMatchingAnswerIsStoredShownAndOffered) {
  startApp();
  harness->click("button");
  auto* dialog = waitForDialog();
  ASSERT_NE(dialog, nullptr);

  const auto posts = forum.requestsTo("/app/listapp.php");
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
  EXPECT_TRUE(waitUntil([&] { return harness->requestedPages.back() == "Pellora.openIndex"; }));
  EXPECT_EQ(setting("autoUrl"), "1");
  EXPECT_TRUE(waitUntil([&] { return idle(); }));
}

TEST_F(AddressPage, AnOfferTakenThatCannotBeSavedSaysSo) {
  // The settings folder is there once something is stored; then it becomes read-only.
  platform::LocalSettings::current().insert("newHtml", "");
  ASSERT_TRUE(waitUntil([] {
    return g_file_test(platform::LocalSettings::current().path().c_str(), G_FILE_TEST_EXISTS);
  }));
  startApp();
  Mounts mounts;
  if (!mounts.readOnly(platform::configFolderPath())) GTEST_SKIP() << mounts.failure;
  harness->click("button");
  auto* offer = waitForDialog();
  ASSERT_NE(offer, nullptr);
  offer->choose("设置");
  platform::MessageDialog* failure = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (auto* d : platform::MessageDialog::openDialogs())
      if (d->content().rfind("保存设置失败：", 0) == 0) failure = d;
    return failure != nullptr;
  }));
  EXPECT_NE(failure->content().find("Read-only file system"), std::string::npos);
  EXPECT_EQ(setting("autoUrl"), std::nullopt);
  failure->choose("确定");
  EXPECT_TRUE(waitUntil([&] { return harness->requestedPages.back() == "Pellora.openIndex"; }));
}

TEST_F(AddressPage, WithAutoUrlOnTheShortOfferConfirms) {
  platform::LocalSettings::current().insert("autoUrl", "1");
  platform::LocalSettings::current().insert("password", "");
  // With autoUrl on the app opens the board index; the address page is reached from there.
  ForumAppTest::startApp("Pellora.openIndex");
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
    EXPECT_TRUE(waitForScript(*page->web, "document.body.innerHTML",
                              forum.defaultAddressAnswer().body, &seen))
        << seen;
  }
}

TEST_F(AddressPage, FailuresShowTheFailureTextAndKeepEarlierValues) {
  struct Case {
    const char* what;
    TestForum::Answer answer;
    bool stored;
  };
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
  answer.delayMs = 1500;
  forum.setAddressAnswer(answer);
  bool asked = false;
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
  platform::Launcher::setRecorder([&](const std::string& uri) {
    launched.push_back(uri);
    return true;
  });
  startApp();
  ASSERT_TRUE(waitForScript(*page->web, "document.querySelectorAll('a').length", "1"));
  const std::string before = body();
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
  EXPECT_TRUE(harness->app().exitRequested());
}

}  // namespace
