// Debugger facilities and the debug output.
#pragma once

#include <functional>
#include <string_view>

namespace Pellora::platform {

bool isDebuggerPresent();
// Stops in an attached debugger; does nothing without one.
void breakIntoDebugger();
// One line on the debug output (stderr).
void writeDebugLine(std::string_view line);
// Tests watch the debug output through this; pass an empty function to stop.
void setDebugLineObserver(std::function<void(std::string_view)> observer);

}  // namespace Pellora::platform
