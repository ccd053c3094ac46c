// The image viewer: the picture shown and its size, the zoom toggle, saving, the browser command.
#include <glib.h>
#include <gtest/gtest.h>

#include <any>
#include <map>
#include <optional>
#include <vector>

#include "core/pure/navigation_parameter.h"
#include "core/pure/unix_seconds.h"
#include "platform/dialog.h"
#include "platform/launcher.h"
#include "platform/settings.h"
#include "reader/ThreadPageBase.h"
#include "reader/openImage.h"
#include "reader/openList.h"
#include "reader/openThread.h"
#include "tests/forum/forum.h"
#include "tests/ui/support/browse.h"
#include "tests/ui/support/forum_app.h"
#include "tests/ui/support/harness.h"
#include "tests/ui/support/pictures.h"
#include "tests/ui/support/web.h"

using namespace Pellora;
using namespace Pellora::testing;

namespace {

// The outcome of the wait is dropped, so after a timeout the list may be shorter than asked, and
// it may also be longer. Callers therefore assert the exact size before they index into it.
std::vector<platform::MessageDialog*> waitForDialogs(size_t count) {
  waitUntil([&] { return platform::MessageDialog::openDialogs().size() >= count; });
  return platform::MessageDialog::openDialogs();
}

class ImageViewer : public ForumAppTest {
 protected:
  // Every test of this fixture begins with the app running on its main page, which is where
  // "goBack" leads from a viewer opened straight away.
  void SetUp() override {
    ForumAppTest::SetUp();
    startApp();
  }
  void TearDown() override {
    ForumAppTest::TearDown();
    // The recorder is static state that outlives a test, and a test may install one that captures
    // its local variables by reference. Clearing it here keeps a later launch from calling into a
    // finished test.
    platform::Launcher::setRecorder({});
  }
  std::string pictureUrl(std::string_view path) const { return forum.url(path); }
  // The forum's picture page for a picture of thread 101.
  std::string picturePage(std::string_view picture) const {
    // Both the thread and the picture go in as absolute addresses, and the resulting path is then
    // made absolute itself.
    return forum.url(TestForum::picturePagePath(forum.url(TestForum::threadPath(101, false)),
                                                pictureUrl(picture)));
  }
  std::shared_ptr<openImage> view(const std::string& link) {
    return openPage<openImage>("Pellora.openImage", link);
  }
  static bool opened(openImage& page) {
    // The width stays 0 for a picture that never opens, so a hidden loading bar alone would not
    // tell success from failure.
    return waitUntil([&] { return page.thisWidth > 0 && !page.loadingBar->get_visible(); });
  }
  static bool rendersAt(openImage& page, int width) {
    // The widget gets its new width in a later layout pass, so the width is polled instead of read
    // once. The outcome is returned as well as reported, which lets a caller stop with
    // ASSERT_TRUE.
    const bool ok = waitUntil([&] { return page.image->get_width() == width; });
    EXPECT_TRUE(ok) << "width " << page.image->get_width() << ", not " << width;
    return ok;
  }
  static void doubleTap(openImage& page) {
    // The signal is emitted on the gesture directly, with a press count of 2 and a position of 20,
    // 20. The arguments are variadic and must have the exact types of the signal: an int and two
    // doubles, hence 20.0 and not 20.
    g_signal_emit_by_name(page.sViewDoubleTap->gobj(), "pressed", 2, 20.0, 20.0);
  }
  // One save of the shown picture: the saved text, and one file holding the served bytes.
  void savesOnce(const std::string& bytes) {
    // Needs a test that has no dialog open and nothing saved yet, because both counts below must
    // be exactly 1. A failed ASSERT leaves just this helper, and the calling test runs on.
    harness->click("goDownload");
    const auto dialogs = waitForDialogs(1);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]->content(), std::string(openImage::kSavedText) + picturesFolder());
    const auto files = savedPictures();
    ASSERT_EQ(files.size(), 1u);
    // Without this check, empty expected bytes would match an empty saved file and the comparison
    // would prove nothing.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(files.begin()->second, bytes);
  }
};

TEST_F(ImageViewer, ShowsThePictureOfTheLinkAndRecordsItsSize) {
  struct Row {
    std::string_view picture;
    int width, height;
  };
  for (const Row& row :
       {Row{TestForum::kLargePicture, 640, 480}, Row{TestForum::kPhotoPicture, 640, 480},
        Row{TestForum::kNamedPicture, 320, 240}}) {
    SCOPED_TRACE(std::string(row.picture));
    auto page = view(picturePage(row.picture));
    // The page keeps the whole link in thisUrl and the picture address taken out of it in
    // imageUrl.
    EXPECT_EQ(page->thisUrl, picturePage(row.picture));
    EXPECT_EQ(page->imageUrl, pictureUrl(row.picture));  // decoded: plain characters
    ASSERT_TRUE(opened(*page));
    EXPECT_FALSE(page->noPictureText->get_visible());
    EXPECT_EQ(page->thisWidth, row.width);
    EXPECT_EQ(page->thisHeight, row.height);
    EXPECT_TRUE(rendersAt(*page, row.width));
    // Each row returns to the main page, so that the next view() is a new navigation and not a
    // second viewer on top of the first.
    harness->click("goBack");
    ASSERT_TRUE(harness->waitForPage("Pellora.MainPage"));
  }
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

TEST_F(ImageViewer, ALinkWithoutAPictureAddressSaysSo) {
  const std::string page = forum.url(TestForum::threadPath(101, false));
  // No "url", no "src" in it, nothing behind "src=".
  const std::vector<std::optional<std::string>> links = {
      std::nullopt, forum.url("/read.php?action=image&url=" + page),
      forum.url("/read.php?action=image&url=x&src=")};
  for (const auto& link : links) {
    SCOPED_TRACE(link.value_or("<no url>"));
    // An empty std::any stands for a navigation without any parameter, which differs from a
    // parameter whose link has no picture in it.
    std::any parameter;
    if (link) parameter = NavigationParameter{{"url", *link}};
    harness->frame().Navigate("Pellora.openImage", parameter);
    ASSERT_TRUE(harness->waitForPage("Pellora.openImage"));
    auto shown = harness->pageAs<openImage>();
    // Mapped is stricter than visible: the parents of the text have to be on screen too.
    EXPECT_TRUE(waitUntil([&] { return shown->noPictureText->get_mapped(); }));
    EXPECT_EQ(shown->noPictureText->get_text(), "没有可以显示的图片");
    EXPECT_FALSE(shown->loadingBar->get_visible());
    EXPECT_FALSE(shown->image->get_paintable());
    harness->click("goBack");
    ASSERT_TRUE(harness->waitForPage("Pellora.MainPage"));
  }
  // The link is taken apart as text. The picture page it names is never requested from the forum,
  // even when no picture address is found.
  EXPECT_TRUE(forum.requestsTo("/read.php").empty());
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

TEST_F(ImageViewer, DoubleTapsAlternateBetweenTheOpeningAndTheViewportWidth) {
  auto page = view(picturePage(TestForum::kLargePicture));
  ASSERT_TRUE(opened(*page));
  // The cast drops any fraction, since rendersAt() compares whole pixels.
  const int viewport = static_cast<int>(page->viewportWidth());
  ASSERT_GT(viewport, 0);
  // The picture opens 640 wide. With a viewport of the same width, a toggle would change nothing
  // and the checks below would pass without one.
  ASSERT_NE(viewport, 640);

  doubleTap(*page);
  EXPECT_TRUE(rendersAt(*page, viewport));
  doubleTap(*page);
  EXPECT_TRUE(rendersAt(*page, 640));
  // A pinch zooms the picture; the next double tap returns to zoom 1 before it toggles.
  g_signal_emit_by_name(page->sViewPinch->gobj(), "scale-changed", 2.0);
  // The pinch scale multiplies the current width: 640 * 2.0 = 1280.
  EXPECT_TRUE(rendersAt(*page, 1280));
  // The toggle stood at the opening width before the pinch, so this tap clears the zoom and moves
  // on to the viewport width, not back to 640.
  doubleTap(*page);
  EXPECT_TRUE(rendersAt(*page, viewport));
  EXPECT_EQ(page->zoomFactor(), 1);
  // At the viewport width nothing is left to scroll sideways, so an offset remaining from the
  // zoomed picture would show here.
  EXPECT_EQ(page->sView->get_hadjustment()->get_value(), 0);
}

TEST_F(ImageViewer, SavesTheServedBytesUnderSecondsAndExtension) {
  auto page = view(picturePage(TestForum::kPhotoPicture));
  ASSERT_TRUE(opened(*page));
  // File names carry the second in which the save began. Reading the clock on both sides of the
  // clicks tells whether that second is known for certain.
  const int64_t before = unixSeconds();
  harness->click("goDownload");
  // The second click comes before the first save is waited for, so two saves overlap and must not
  // write to the same file.
  harness->click("goDownload");
  const int64_t after = unixSeconds();
  EXPECT_TRUE(page->loadingBar->get_visible());

  const auto dialogs = waitForDialogs(2);
  ASSERT_EQ(dialogs.size(), 2u);
  for (auto* dialog : dialogs)
    EXPECT_EQ(dialog->content(), std::string(openImage::kSavedText) + picturesFolder());
  // With two saves running, the bar has to be hidden once both have reported, not stay up for one
  // of them.
  EXPECT_FALSE(page->loadingBar->get_visible());

  const auto files = savedPictures();
  ASSERT_EQ(files.size(), 2u);
  const std::string bytes = forum.pictureBytes(TestForum::kPhotoPicture);
  ASSERT_FALSE(bytes.empty());
  for (const auto& [name, content] : files) EXPECT_EQ(content, bytes) << name;
  // For second 1700000000 the files are "1700000000.jpg" and "1700000000 (2).jpg": the second save
  // gets a number and does not overwrite the first.
  if (before == after) {  // both started within the same second
    const std::string s = std::to_string(before);
    EXPECT_TRUE(files.count(s + ".jpg") && files.count(s + " (2).jpg"));
  } else {
    // The clock ticked during the clicks, so the exact names are unknown and just the extension is
    // checked. The size test comes first because size() - 4 would wrap around for a shorter name;
    // it also demands something before the extension.
    for (const auto& [name, content] : files)
      EXPECT_TRUE(name.size() > 4 && name.substr(name.size() - 4) == ".jpg");
  }
}

TEST_F(ImageViewer, AFailedDownloadSaysSoAndLeavesNoFile) {
  // opened() is not called here, as it would wait out its full time for a width that stays 0.
  auto page = view(picturePage(TestForum::kMissingPicture));
  harness->click("goDownload");
  const auto dialogs = waitForDialogs(1);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0]->content(), openImage::kFailedText);
  EXPECT_FALSE(page->loadingBar->get_visible());
  EXPECT_TRUE(savedPictures().empty());
  EXPECT_EQ(page->thisWidth, 0);  // the picture never opened
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

TEST_F(ImageViewer, GoUrlHandsThePicturePageToTheBrowser) {
  std::vector<std::string> launched;
  // The recorder is in place before the click and collects the address in a local vector.
  platform::Launcher::setRecorder([&](const std::string& uri) {
    launched.push_back(uri);
    return true;
  });
  auto page = view(picturePage(TestForum::kSmallPicture));
  harness->click("goUrl");
  ASSERT_TRUE(waitUntil([&] { return !launched.empty(); }));
  // Comparing the whole vector also rejects a second launch recorded by then, not just a wrong
  // address.
  EXPECT_EQ(launched, std::vector<std::string>{picturePage(TestForum::kSmallPicture)});
}

// The whole road: a board list, a thread tapped in it, a picture tapped in the thread, the
// picture shown and saved.
TEST_F(ImageViewer, FromABoardListToASavedPicture) {
  // The list page takes its address from this setting, not from a navigation parameter, so it must
  // be stored before navigating.
  platform::LocalSettings::current().insert("openListUrl", forum.url(TestForum::boardPath(1)));
  harness->frame().Navigate("Pellora.openList");
  ASSERT_TRUE(harness->waitForPage("Pellora.openList"));
  auto list = harness->pageAs<openList>();
  // The title belongs to the loaded board list, so once it matches, the link tapped next can be
  // expected in the document.
  ASSERT_TRUE(waitUntil([&] { return list->web->documentTitle() == TestForum::boardTitle(1); }));
  ASSERT_TRUE(clickLink(*list->web, "a[href='read.php?tid=101']"));

  ASSERT_TRUE(harness->waitForPage("Pellora.openThread"));
  auto thread = harness->pageAs<openThread>();
  const std::string threadUrl = forum.url(TestForum::threadPath(101, false));
  // The address and the loading bar are checked together, since the source can already be the
  // thread's while the page is still loading.
  ASSERT_TRUE(waitUntil(
      [&] { return thread->web->source() == threadUrl && !thread->loadingBar->get_visible(); }));
  ASSERT_TRUE(waitForScript(
      *thread->web, "document.images[0] && document.images[0].complete ? 'yes' : 'no'", "yes"));
  // The selector matches the end of the source attribute, so it works whether the source is
  // written relative or absolute.
  ASSERT_TRUE(clickLink(*thread->web, "img[src$='large.png']"));

  ASSERT_TRUE(harness->waitForPage("Pellora.openImage"));
  auto page = harness->pageAs<openImage>();
  EXPECT_EQ(page->imageUrl, pictureUrl(TestForum::kLargePicture));
  ASSERT_TRUE(opened(*page));
  ASSERT_TRUE(rendersAt(*page, 640));
  harness->screenshot("image-viewer");
  doubleTap(*page);
  ASSERT_TRUE(rendersAt(*page, static_cast<int>(page->viewportWidth())));
  harness->screenshot("image-viewer-fitted");

  savesOnce(forum.pictureBytes(TestForum::kLargePicture));
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

// --- a picture whose source the forum wrote relative, tapped on either thread page ------------

struct TapCase {
  const char* name;
  // Both the navigation target and the page waited for.
  const char* page;  // full page type
  bool html;         // the thread's .html address form
  const char* src;   // the source as the forum wrote it
  const char* path;  // where it resolves: the base element, or the plain page's own address
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages. Without it,
// the parameter would be printed as raw bytes.
void PrintTo(const TapCase& c, std::ostream* os) {
  *os << c.name;
}

class RelativePicture : public ImageViewer, public ::testing::WithParamInterface<TapCase> {};

TEST_P(RelativePicture, TappedItOpensInTheViewerAndSavesTheServedBytes) {
  const auto& c = GetParam();
  harness->frame().Navigate(c.page, std::any(NavigationParameter{{"url", threadUrl(101, c.html)}}));
  ASSERT_TRUE(harness->waitForPage(c.page));
  // Both thread pages are reached through their common base, so one test body serves either type.
  platform::WebView& web = *harness->pageAs<ThreadPageBase>()->web;
  // The rewriting page keeps the source in "alt", the plain page in "src".
  const std::string tap =
      "(() => { const e = Array.from(document.querySelectorAll('img')).find(e => "
      "(e.getAttribute('alt') ?? e.getAttribute('src')) === '" +
      std::string(c.src) + "'); if (!e) return 'none'; e.click(); return 'ok'; })()";
  // Finding and clicking happen in one script, so the document cannot change between them. An
  // answer of "none" means that the picture is not there yet and the script is tried again; after
  // "ok" it does not run a second time. The source is compared as written, not as the browser
  // resolves it.
  ASSERT_TRUE(waitUntil([&] { return evalScript(web, tap) == "ok"; }));

  ASSERT_TRUE(harness->waitForPage("Pellora.openImage"));
  auto page = harness->pageAs<openImage>();
  // The picture must arrive with its full address on the forum, whichever form the source had in
  // the thread.
  EXPECT_EQ(page->imageUrl, pictureUrl(c.path));
  ASSERT_TRUE(opened(*page));
  EXPECT_EQ(page->thisWidth, 200);

  savesOnce(forum.pictureBytes(TestForum::kSmallPicture));
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

// A rooted source resolves alike on both pages. The relative "pics/small.png" in the .html thread
// depends on the page: the rewriting one resolves it to "/pics/small.png", the plain one against
// the thread's own folder, to "/htm_data/1/1612/pics/small.png". Both paths must deliver the same
// bytes.
INSTANTIATE_TEST_SUITE_P(
    ThreadPages, RelativePicture,
    ::testing::Values(
        TapCase{"RewritingRooted", "Pellora.openHtml", false, "/pics/small.png", "/pics/small.png"},
        TapCase{"RewritingRelative", "Pellora.openHtml", true, "pics/small.png", "/pics/small.png"},
        TapCase{"PlainRooted", "Pellora.openThread", false, "/pics/small.png", "/pics/small.png"},
        TapCase{"PlainRelative", "Pellora.openThread", true, "pics/small.png",
                "/htm_data/1/1612/pics/small.png"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
