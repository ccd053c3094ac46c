/*
 * Writes debug lines to stderr and to an optional observer, and detects an attached debugger
 * through /proc.
 */
#include "platform/debug.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

namespace Pellora::platform {
namespace {
std::function<void(std::string_view)>& observer() {
  static std::function<void(std::string_view)> o;
  return o;
}
}  // namespace

bool isDebuggerPresent() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // For "TracerPid:\t0" the rest is "\t0"; std::stol skips the tab and gives 0, meaning no
    // tracer.
    if (line.rfind("TracerPid:", 0) == 0) return std::stol(line.substr(10)) != 0;
  }
  return false;
}

void breakIntoDebugger() {
  // Without a debugger, SIGTRAP would by default end the process.
  if (isDebuggerPresent()) std::raise(SIGTRAP);
}

void writeDebugLine(std::string_view line) {
  // The explicit length is needed because a string_view need not end in NUL.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  if (observer()) observer()(line);
}

void setDebugLineObserver(std::function<void(std::string_view)> o) {
  observer() = std::move(o);
}

}  // namespace Pellora::platform
