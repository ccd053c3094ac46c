/*
 * Makes pages that leave for another address by themselves, and answers the requests for them. The
 * target travels in the "to" field: hidden swaps its dots for tildes and percent-encodes it, and
 * shown swaps the tildes back. shown does no percent-decoding, so the query map must already hold
 * decoded values. startedAnswer either redirects to that target or wraps the output of
 * startedMarkup in a thread-like page, whose "redirect" kind leads back to the redirect answer.
 */
#include "tests/forum/started.h"

#include <glib.h>

#include <algorithm>

#include "tests/forum/pages.h"
#include "tests/forum/query.h"

namespace Pellora::testing {
namespace {

std::string encoded(std::string_view text) {
  gchar* escaped = g_uri_escape_string(std::string(text).c_str(), nullptr, FALSE);
  std::string result(escaped);
  g_free(escaped);
  return result;
}

}  // namespace

// The target as a query value that does not name it: "." written "~".
std::string hidden(std::string_view target) {
  std::string text(target);
  // "/read.php" becomes "/read~php", then "%2Fread~php": the encoding leaves "~" alone.
  std::replace(text.begin(), text.end(), '.', '~');
  return encoded(text);
}

std::string shown(const std::map<std::string, std::string>& query) {
  std::string text = field(query, "to");
  std::replace(text.begin(), text.end(), '~', '.');
  return text;
}

std::string redirectTo(std::string_view target, std::string_view origin) {
  return std::string(origin) + "/started/redirect?to=" + hidden(target);
}

std::string startedThreadPath(std::string_view how, std::string_view target) {
  return "/started/thread?how=" + std::string(how) + "&to=" + hidden(target);
}

std::string startedMarkup(std::string_view how, std::string_view target, std::string_view origin) {
  const std::string to(target);
  if (how == "refresh") return "<meta http-equiv=\"refresh\" content=\"0;url=" + to + "\">";
  if (how == "script") return "<script>location.href = '" + to + "';</script>";
  if (how == "timer")
    return "<script>setTimeout(() => { location.href = '" + to + "'; }, 100);</script>";
  if (how == "redirect")
    return "<script>location.href = '" + redirectTo(target, origin) + "';</script>";
  // An unknown kind gives no markup, so the page stays where it is.
  return {};
}

std::optional<StartedAnswer> startedAnswer(const std::string& path,
                                           const std::map<std::string, std::string>& query) {
  if (path == "/started/redirect") {
    StartedAnswer answer;
    answer.status = 302;
    // Without a "to" field the location is empty.
    answer.location = shown(query);
    return answer;
  }
  if (path == "/started/thread") {
    const std::string how = field(query, "how");
    StartedAnswer answer;
    answer.body = threadLikePage(
        "自己跳转的帖子", "这个帖子会自己跳走（" + how + "）。" + startedMarkup(how, shown(query)));
    return answer;
  }
  return std::nullopt;
}

}  // namespace Pellora::testing
