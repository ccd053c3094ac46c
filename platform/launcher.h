// Hands addresses to the desktop's handler.
#pragma once

#include <functional>
#include <string>

#include "platform/task.h"

namespace Pellora::platform {

class Launcher {
 public:
  // Opens the address in the user's browser. Only http and https are handed on: the addresses
  // come from web content, and a page must not be able to start other handlers of the desktop.
  static Task<bool> LaunchUriAsync(std::string uri);
  // The same, started and not awaited; whether the launch succeeded is not looked at.
  static void launchAndForget(std::string uri);
  // Tests record launches instead of opening a browser; an empty function restores the desktop.
  static void setRecorder(std::function<bool(const std::string&)> recorder);
};

}  // namespace Pellora::platform
