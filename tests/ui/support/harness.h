// Starts the real application in-process on the virtual display and drives it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/application.h"
#include "shell/App.h"
#include "tests/support/main_loop.h"

namespace Pellora::testing {

class AppHarness {
 public:
  explicit AppHarness(BuildSettings settings = {});
  ~AppHarness();

  // Registers and activates the application, as a start of the program does.
  void start();
  // A further activation, as a second start of the program causes.
  void activateAgain();

  App& app() const;
  platform::Frame& frame() const;
  std::shared_ptr<platform::Page> page() const;
  template <class P>
  std::shared_ptr<P> pageAs() const {
    return std::dynamic_pointer_cast<P>(page());
  }
  // Waits until the frame shows a page of that full type name ("Pellora.MainPage").
  bool waitForPage(const std::string& typeName, int timeoutMs = 30000) const;
  // Clicks the named button of the page shown.
  void click(const std::string& elementName) const;
  // Saves a picture of the window to build/screenshots/<name>.png.
  void screenshot(const std::string& name) const;

  BuildSettings settings;
  std::vector<std::string> requestedPages;   // every page type the root frame was asked for
  std::vector<std::string> unhandledErrors;  // errors that reached the unhandled handler
  int framesMade = 0;

 private:
  std::unique_ptr<platform::ApplicationHost> host_;
  sigc::connection frameCreated_;
};

}  // namespace Pellora::testing
