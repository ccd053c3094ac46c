// Reading and driving the content of a page's web view from a test.
#pragma once

#include <optional>
#include <string>

#include "platform/dialog.h"
#include "platform/webview.h"
#include "tests/ui/support/harness.h"

namespace Pellora::testing {

// The script's value as text, or nothing when it failed or did not answer in time.
inline std::optional<std::string> evalScript(platform::WebView& web, const std::string& script,
                                             int timeoutMs = 30000) {
  auto result = startTask(web.runScript(script));
  waitUntil([&] { return result->done; }, timeoutMs);
  return result->value;
}

// Waits until the script gives `expected`; the last value seen otherwise.
inline bool waitForScript(platform::WebView& web, const std::string& script,
                          const std::string& expected, std::string* last = nullptr,
                          int timeoutMs = 30000) {
  std::string seen;
  const bool ok = waitUntil(
      [&] {
        seen = evalScript(web, script).value_or("<no answer>");
        return seen == expected;
      },
      timeoutMs);
  if (last) *last = seen;
  return ok;
}

// The dialog that is open, once one is.
inline platform::MessageDialog* waitForDialog(int timeoutMs = 30000) {
  platform::MessageDialog* dialog = nullptr;
  waitUntil(
      [&] {
        auto open = platform::MessageDialog::openDialogs();
        dialog = open.empty() ? nullptr : open.back();
        return dialog != nullptr;
      },
      timeoutMs);
  return dialog;
}

inline std::vector<std::string> commandLabels(const platform::MessageDialog& dialog) {
  std::vector<std::string> labels;
  for (const auto& c : dialog.commands) labels.push_back(c.label);
  return labels;
}

}  // namespace Pellora::testing
