// What the pages make of transfers that are cut, damaged or too large, of pictures that are not
// pictures, and of text with NUL bytes: one table for each page that fetches, and the memory
// the app takes for a compressed bomb.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/debug.h"
#include "platform/dialog.h"
#include "platform/settings.h"
#include "reader/MainPage.h"
#include "reader/openHtml.h"
#include "reader/openImage.h"
#include "tests/forum/faults.h"
#include "tests/forum/forum.h"
#include "tests/ui/support/forum_app.h"
#include "tests/ui/support/harness.h"
#include "tests/ui/support/pictures.h"
#include "tests/ui/support/web.h"

using namespace Pellora;
using namespace Pellora::testing;

namespace {

// Well above what the app needs to start and show a page (about 200 MB here), far below what an
// unbounded 1 GiB body takes. AddressSanitizer's shadow memory and quarantine about treble what
// the process holds (870-900 MB measured for the bounded cases), which stays far below an
// unbounded body's several gigabytes all the same.
#ifdef __SANITIZE_ADDRESS__
constexpr long kPeakBoundMiB = 1500;
#else
constexpr long kPeakBoundMiB = 500;
#endif

// The most memory this process has held so far.
long peakRssMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  return -1;
}

std::string fault(const std::string& kind, const std::string& of, const std::string& more = "") {
  return "/fault/" + kind + "?of=" + of + more;
}

class Transfers : public ForumAppTest {
 protected:
  void SetUp() override {
    ForumAppTest::SetUp();
    startApp();
  }
  static std::optional<std::string> setting(const char* key) {
    return platform::LocalSettings::current().lookup(key);
  }
  static std::string text(platform::WebView& web) {
    return evalScript(web, "document.body ? document.body.innerText : ''").value_or("<none>");
  }
  void expectBoundedMemory() {
    const long peak = peakRssMiB();
    RecordProperty("peak_rss_mib", std::to_string(peak));
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, kPeakBoundMiB) << "peak RSS " << peak << " MiB";
  }
};

// --- the address page ---

class AddressTransfers : public Transfers {
 protected:
  void SetUp() override {
    Transfers::SetUp();
    page = harness->pageAs<MainPage>();
    platform::LocalSettings::current().insert("privateUrl", "earlier.example");
    platform::LocalSettings::current().insert("newHtml", "earlier");
  }
  bool idle() { return !page->loadingRing->get_spinning() && page->button->get_sensitive(); }
  // Fetches the answer and waits for the fetch to end; the dialog, when one came.
  platform::MessageDialog* fetch(const std::string& answer) {
    forum.setAddressFault(answer);
    forum.clearRequests();
    harness->click("button");
    EXPECT_FALSE(idle());
    waitUntil([&] { return idle() || !platform::MessageDialog::openDialogs().empty(); });
    EXPECT_EQ(forum.requestsTo("/app/listapp.php").size(), 1u);
    auto open = platform::MessageDialog::openDialogs();
    return open.empty() ? nullptr : open.back();
  }
  void expectFailureShownAndNothingStored() {
    std::string seen;
    EXPECT_TRUE(waitForScript(*page->web, "document.body.innerHTML", "获取失败", &seen)) << seen;
    EXPECT_TRUE(idle());
    EXPECT_EQ(setting("privateUrl"), "earlier.example");
    EXPECT_EQ(setting("newHtml"), "earlier");
  }

  std::shared_ptr<MainPage> page;
};

TEST_F(AddressTransfers, AnAnswerThatIsNotWholeIsAFailure) {
  for (const std::string kind :
       {"cut", "cutchunk", "badchunk", "gzipcut", "gzipbad", "oversize", "flood"}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(fetch(fault(kind, "answer")), nullptr);
    expectFailureShownAndNothingStored();
  }
  // The same answer whole, gzip-coded, is taken.
  auto* dialog = fetch(fault("gzip", "answer"));
  ASSERT_NE(dialog, nullptr);
  dialog->choose("取消");
  EXPECT_TRUE(waitUntil([&] { return idle(); }));
  EXPECT_EQ(setting("privateUrl"), std::string(kFaultAnswerHost));
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

TEST_F(AddressTransfers, AnAnswerWithANulIsStoredAndShownWhole) {
  auto* dialog = fetch(fault("nul", "answer"));
  ASSERT_NE(dialog, nullptr);
  dialog->choose("取消");
  const std::string tail = "\uFFFD" + std::string(kFaultNulTail);
  const std::optional<std::string> stored = setting("newHtml");
  ASSERT_TRUE(stored);
  EXPECT_NE(stored->find(tail), std::string::npos) << *stored;
  EXPECT_TRUE(waitUntil([&] { return text(*page->web).find(tail) != std::string::npos; }))
      << text(*page->web);
  // The settings file holds it across a restart of the store, once its write has ended.
  EXPECT_TRUE(waitUntil([&] {
    return platform::LocalSettings(platform::LocalSettings::current().path()).lookup("newHtml") ==
           stored;
  }));
}

TEST_F(AddressTransfers, AGzipBombFailsWithBoundedMemory) {
  EXPECT_EQ(fetch(fault("bomb", "answer")), nullptr);
  expectFailureShownAndNothingStored();
  expectBoundedMemory();
}

// --- the rewriting thread page ---

class ThreadTransfers : public Transfers {
 protected:
  std::shared_ptr<openHtml> open(const std::string& path) {
    return openPage<openHtml>("Pellora.openHtml", forum.url(path));
  }
  // The text shown once the fetch has ended.
  std::string shownText(openHtml& page) {
    std::string seen;
    waitUntil([&] {
      if (page.loadingText->get_visible()) return false;
      seen = text(*page.web);
      return seen.rfind(openHtml::kFailedText, 0) == 0 ||
             seen.find(kFaultThreadEnd) != std::string::npos;
    });
    return seen;
  }
  void leave() {
    harness->click("goClose");
    ASSERT_TRUE(harness->waitForPage("Pellora.MainPage"));
  }
};

TEST_F(ThreadTransfers, AThreadThatIsNotWholeShowsTheFailureAndWhatWentWrong) {
  struct Row {
    std::string path;
    std::string message;  // behind the failure text
  };
  const Row rows[] = {
      {fault("cut", "thread"), "The body is cut short: "},
      {fault("cutchunk", "thread"), "Connection terminated unexpectedly"},
      {fault("badchunk", "thread"), "The chunked body is malformed"},
      {fault("gzipcut", "thread"), "The compressed body is cut short"},
      {fault("gzipbad", "thread"), "The compressed body is damaged: Invalid compressed data"},
      {fault("oversize", "thread", "&mib=33"), "The response is larger than 32 MiB"},
      {fault("flood", "thread", "&mib=33"), "The response is larger than 32 MiB"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    auto page = open(row.path);
    const std::string shown = shownText(*page);
    EXPECT_EQ(shown.rfind(openHtml::kFailedText + row.message, 0), 0u) << shown;
    EXPECT_EQ(page->thisUri, forum.url(row.path));
    leave();
  }
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

TEST_F(ThreadTransfers, AWholeThreadIsShownWholeAlsoGzipCodedOrWithANul) {
  for (const std::string kind : {"gzip", "nul"}) {
    SCOPED_TRACE(kind);
    auto page = open(fault(kind, "thread"));
    const std::string shown = shownText(*page);
    EXPECT_NE(shown.find(kFaultThreadEnd), std::string::npos) << shown;
    const std::string title = std::string(kFaultThreadTitle) + std::string(TestForum::kTitleSuffix);
    EXPECT_TRUE(waitUntil([&] { return page->web->documentTitle() == title; }))
        << page->web->documentTitle();
    if (kind == "nul") {
      EXPECT_NE(shown.find("\uFFFD" + std::string(kFaultNulTail)), std::string::npos) << shown;
    }
    leave();
  }
}

TEST_F(ThreadTransfers, AGzipBombFailsWithBoundedMemory) {
  auto page = open(fault("bomb", "thread"));
  EXPECT_EQ(shownText(*page),
            std::string(openHtml::kFailedText) + "The response is larger than 32 MiB");
  expectBoundedMemory();
}

// --- the image viewer ---

class PictureTransfers : public Transfers {
 protected:
  void SetUp() override {
    Transfers::SetUp();
    platform::setDebugLineObserver(
        [this](std::string_view line) { debugLines.emplace_back(line); });
  }
  void TearDown() override {
    platform::setDebugLineObserver({});
    Transfers::TearDown();
  }
  // Opens the viewer on the picture and waits until it has shown it or has given up on it, so
  // that the save below does not download beside it.
  std::shared_ptr<openImage> view(const std::string& picturePath) {
    const std::string link = TestForum::picturePagePath(
        forum.url(TestForum::threadPath(101, false)), forum.url(picturePath));
    auto page = openPage<openImage>("Pellora.openImage", forum.url(link));
    const std::string failed = "picture " + forum.url(picturePath) + ": ";
    EXPECT_TRUE(waitUntil([&] {
      if (page->image->get_paintable()) return true;
      for (const auto& line : debugLines)
        if (line.rfind(failed, 0) == 0) return true;
      return false;
    }));
    return page;
  }

  std::vector<std::string> debugLines;
  // Saves the picture shown and gives the dialog's text.
  std::string save() {
    harness->click("goDownload");
    auto* dialog = waitForDialog();
    if (!dialog) return "<no dialog>";
    const std::string content = dialog->content();
    dialog->dismiss();
    waitUntil([] { return platform::MessageDialog::openDialogs().empty(); });
    return content;
  }
};

TEST_F(PictureTransfers, OnlyAWholePictureIsSaved) {
  const std::string png = "&type=image/png";
  const std::string failures[] = {
      fault("empty", "picture"),
      fault("cut", "picture"),
      fault("cutchunk", "picture"),
      fault("badchunk", "picture"),
      fault("gzipcut", "picture"),
      fault("whole", "thread", png),  // an HTML page served as a picture
      fault("whole", "noise", png),
      fault("hugepng", "picture"),
      fault("oversize", "picture", "&mib=65"),
      fault("flood", "picture", "&mib=65"),
      fault("bomb", "picture", png),
  };
  for (const auto& path : failures) {
    SCOPED_TRACE(path);
    auto page = view(path);
    EXPECT_EQ(page->imageUrl, forum.url(path));
    EXPECT_EQ(save(), openImage::kFailedText);
    EXPECT_TRUE(savedPictures().empty());
    EXPECT_FALSE(page->image->get_paintable());
    harness->click("goBack");
    ASSERT_TRUE(harness->waitForPage("Pellora.MainPage"));
  }
  expectBoundedMemory();

  // The whole picture, gzip-coded on the wire, is saved as the picture.
  auto page = view(fault("gzip", "picture"));
  EXPECT_TRUE(page->image->get_paintable());
  EXPECT_EQ(save(), std::string(openImage::kSavedText) + picturesFolder());
  const auto files = savedPictures();
  ASSERT_EQ(files.size(), 1u);
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  const std::string& bytes = files.begin()->second;
  ASSERT_TRUE(gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                      bytes.size(), nullptr));
  ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
  EXPECT_EQ(gdk_pixbuf_get_width(gdk_pixbuf_loader_get_pixbuf(loader)), 160);
  g_object_unref(loader);
  EXPECT_TRUE(harness->unhandledErrors.empty());
}

TEST_F(PictureTransfers, AHugePictureIsNotDecoded) {
  auto page = view(fault("hugepng", "picture"));
  EXPECT_FALSE(page->image->get_paintable());
  const std::string refused = "picture " + forum.url(fault("hugepng", "picture")) +
                              ": The picture has 20000x20000 pixels, more than 100000000";
  EXPECT_NE(std::find(debugLines.begin(), debugLines.end(), refused), debugLines.end());
  // The save fetches it again and decodes it the same way.
  EXPECT_EQ(save(), openImage::kFailedText);
  EXPECT_EQ(forum.requestsTo("/fault/hugepng").size(), 2u);
  EXPECT_FALSE(page->image->get_paintable());
  expectBoundedMemory();
}

}  // namespace
