// The thread page rewrite on arbitrary bytes: it must give what the four steps done plainly give,
// leave a text with nothing to rewrite as it was, and the address answer pattern's groups must
// keep their shape.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/pure/regex.h"
#include "platform/pure/text.h"
#include "reader/pure/rewrite.h"

namespace {

using Pellora::platform::contains;
using Pellora::platform::Regex;
using Pellora::platform::replaceAll;
namespace rules = Pellora::rewriteRules;

// Both sides of the comparison use this one origin, so the text put in at the head end is the same
// for both.
const Pellora::ThreadOrigin origin{"http", "bbs.example.cn", std::nullopt};

// Aborts instead of using assert, so the check also holds in builds with NDEBUG, and the fuzzer
// records a crash.
void check(bool condition) {
  if (!condition) std::abort();
}

// The reference result: each step runs over the whole output of the step before, so it also sees
// text which that step put in. Changing the order can change the result.
std::string plainRewrite(std::string_view text) {
  static const Regex picture(rules::picturePattern);
  static const Regex avatar(rules::avatarPattern);
  std::string out = picture.replaceAll(text, rules::pictureReplacement);
  out = avatar.replaceAll(out, rules::avatarReplacement);
  out = replaceAll(out, rules::tapHandler, rules::tapHandlerReplacement);
  return replaceAll(out, rules::headEnd, rules::headEndReplacement(origin));
}

// Works one way only: a text without these strings must stay equal, but a text with one of them
// need not change.
bool nothingToRewrite(std::string_view text) {
  return !contains(text, "<img src='") && !contains(text, "<input src='") &&
         !contains(text, "<SCRIPT>showface(") && !contains(text, rules::tapHandler) &&
         !contains(text, rules::headEnd);
}

// For "a>h|u<" the match runs from 1 to 6: the host "h" starts at 2, just behind '>', and the url
// "u" ends at 5, just before '<'.
void checkAnswer(std::string_view text) {
  static const Regex answer(R"(>(?<privateUrl>[^\|]+)\|(?<url>.+?)<)");
  std::optional<Regex::Match> match = answer.firstMatch(text);
  if (!match) return;
  std::string_view host = match->group("privateUrl"), url = match->group("url");
  check(match->start() < match->end() && match->end() <= text.size());
  check(text[match->start()] == '>' && text[match->end() - 1] == '<');
  check(!host.empty() && !contains(host, "|"));
  check(!url.empty() && !contains(url, "\n"));
  // The groups are views into the text itself, so their pointers can be compared with positions in
  // it.
  check(host.data() == text.data() + match->start() + 1);
  check(url.data() + url.size() == text.data() + match->end() - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string rewritten = Pellora::rewriteHtml(text, origin);
  check(rewritten == plainRewrite(text));
  if (nothingToRewrite(text)) check(rewritten == text);
  checkAnswer(text);
  return 0;
}
