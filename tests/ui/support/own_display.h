// A virtual display for one test alone, for tests of the keyboard focus: on the display that the
// other tests share, their windows take the focus at any moment.
#pragma once

#include <gio/gio.h>

namespace Pellora::testing {

class OwnDisplay {
 public:
  // Starts Xvfb and points DISPLAY at it; make it before the toolkit starts.
  OwnDisplay();
  ~OwnDisplay();
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;

  bool started() const { return started_; }

 private:
  GSubprocess* server_ = nullptr;
  bool started_ = false;
};

}  // namespace Pellora::testing
