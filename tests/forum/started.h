// Pages whose content navigates by itself, for the tests of what shown content may start:
// /started/redirect?to=P: a redirect (302) to P.
// /started/thread?how=H&to=P: a thread-like page that goes to P by itself (startedMarkup).
// P is written with "~" for "." so that these addresses do not name their target: the pages route
// addresses by their text.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Pellora::testing {

// Markup that goes to `target` by itself: `how` is "refresh" (a refresh tag), "script"
// (location.href while the page is read), "timer" (location.href from a timer) or "redirect" (a
// script to origin + "/started/redirect?to=" + target, so that the target is its second hop).
std::string startedMarkup(std::string_view how, std::string_view target,
                          std::string_view origin = "");

// The first hop of a redirect to `target`: origin + "/started/redirect?to=...".
std::string redirectTo(std::string_view target, std::string_view origin = "");
// "/started/thread?how=...&to=...".
std::string startedThreadPath(std::string_view how, std::string_view target);

struct StartedAnswer {
  int status = 200;
  std::string location;  // the Location header, when not empty
  std::string body;
};

// The answer for a path under "/started/"; nothing for other paths.
std::optional<StartedAnswer> startedAnswer(const std::string& path,
                                           const std::map<std::string, std::string>& query);

}  // namespace Pellora::testing
