// A test of the real application on a test forum of its own.
#pragma once

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <optional>
#include <string>

#include "core/pure/navigation_parameter.h"
#include "platform/dialog.h"
#include "tests/forum/forum.h"
#include "tests/ui/support/harness.h"

namespace Pellora::testing {

class ForumAppTest : public ::testing::Test {
 protected:
  void SetUp() override { forum.start(); }
  // A dialog left open would outlive the app it belongs to.
  void TearDown() override {
    for (auto* dialog : platform::MessageDialog::openDialogs()) dialog->dismiss();
  }

  // Starts the application with both hosts on the test forum and waits for its first page.
  void startApp(const std::string& firstPage = "Pellora.MainPage") {
    harness = std::make_unique<AppHarness>(BuildSettings{forum.host(), forum.host(), ""});
    harness->start();
    ASSERT_TRUE(harness->waitForPage(firstPage));
  }

  std::string threadUrl(int tid, bool html = false, int page = 1) const {
    return forum.url(TestForum::threadPath(tid, html, page));
  }

  // Navigates the frame to the page type, with the "url" parameter when one is given.
  template <class P>
  std::shared_ptr<P> openPage(const std::string& type,
                              std::optional<std::string> url = std::nullopt) {
    std::any parameter;
    if (url) parameter = NavigationParameter{{"url", *url}};
    harness->frame().Navigate(type, parameter);
    EXPECT_TRUE(harness->waitForPage(type));
    return harness->pageAs<P>();
  }

  TestForum forum;
  std::unique_ptr<AppHarness> harness;
};

}  // namespace Pellora::testing
