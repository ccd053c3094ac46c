#include "reader/pure/rewrite.h"

#include <string.h>

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <utility>

#include "platform/pure/regex.h"

namespace Pellora {

namespace {

using platform::Regex;
using namespace rewriteRules;

const Regex& pictureRegex() {
  static const Regex regex(picturePattern);
  return regex;
}

const Regex& avatarRegex() {
  static const Regex regex(avatarPattern);
  return regex;
}

// The first occurrence of `part` at or after `from`. Candidates are the places where the first and
// the last byte of the part both fit, 64 at a time; each is then compared in full, so the cost
// is at most the part's length per byte of text.
size_t findIn(std::string_view text, std::string_view part, size_t from) {
  constexpr size_t npos = std::string_view::npos;
  if (from > text.size() || text.size() - from < part.size()) return npos;
  if (part.size() < 2) {
    if (part.empty()) return from;
    const void* hit = memchr(text.data() + from, part[0], text.size() - from);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data()) : npos;
  }
  const char* base = text.data();
  const size_t last = part.size() - 1;
  size_t i = from;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(part[0]);
  const __m128i final = _mm_set1_epi8(part[last]);
  auto candidates = [&](size_t at) {
    __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at));
    __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at + last));
    return _mm_and_si128(_mm_cmpeq_epi8(head, first), _mm_cmpeq_epi8(tail, final));
  };
  for (; i + 64 + last <= text.size(); i += 64) {
    __m128i a = candidates(i), b = candidates(i + 16), c = candidates(i + 32),
            d = candidates(i + 48);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) continue;
    uint64_t mask = static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(a))) |
                    static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(b))) << 16 |
                    static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(c))) << 32 |
                    static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(d))) << 48;
    for (; mask != 0; mask &= mask - 1) {
      size_t at = i + static_cast<size_t>(__builtin_ctzll(mask));
      if (memcmp(base + at + 1, part.data() + 1, last - 1) == 0) return at;
    }
  }
#endif
  for (; i + part.size() <= text.size(); ++i) {
    if (base[i] == part[0] && memcmp(base + i + 1, part.data() + 1, last) == 0) return i;
  }
  return npos;
}

// The first occurrence of a part at or after a position, for positions that only grow: each byte
// is searched once.
class NextOccurrence {
 public:
  NextOccurrence(std::string_view text, std::string_view part) : text_(text), part_(part) {}
  size_t from(size_t position) {
    if (!searched_ || position < searchedFrom_ || (found_ != npos && position > found_)) {
      found_ = findIn(text_, part_, position);
      searchedFrom_ = position;
      searched_ = true;
    }
    return found_;
  }

 private:
  static constexpr size_t npos = std::string_view::npos;
  std::string_view text_, part_;
  bool searched_ = false;
  size_t searchedFrom_ = 0;
  size_t found_ = npos;
};

// Every match of the avatar pattern, replaced, left to right.
//
// Every match starts with `opening`, then digits and "\"><img", then runs without a line feed to
// the first `closing` after that. Neither the opening, the digits nor "\"><img" hold a "/" or a
// line feed, and the closing starts with "/". So for the next opening, at c, with t the first
// closing at or after the end of that opening:
// - if there is no such t, no match starts at or after c;
// - if a line feed comes before t, no match starts between c and that line feed;
// - a match that starts anywhere in [c, t] ends exactly at t + closing size, so searching only the
//   text from c to there gives the same leftmost match as searching the whole rest of the text;
//   and when it finds none, no match starts in [c, t].
// That is the result of plain matching, without the engine's rescan to the end of the line from
// every opening that has no closing (PCRE2's interpreter does that: quadratic on a long line of
// openings); here each byte is searched a bounded number of times.
// False, and nothing appended, when there is no match.
bool replaceAvatars(std::string_view text, std::string& out) {
  static constexpr std::string_view opening =
      "<SCRIPT>showface('<BR><span style=\"padding:10px 0;\" id=\"face";
  static constexpr std::string_view closing = "/></span>');</SCRIPT>";
  NextOccurrence nextClosing(text, closing);
  NextOccurrence nextLineFeed(text, "\n");
  bool replaced = false;
  size_t copied = 0;
  size_t pos = 0;
  for (;;) {
    size_t start = findIn(text, opening, pos);
    if (start == std::string_view::npos) break;
    size_t end = nextClosing.from(start + opening.size());
    if (end == std::string_view::npos) break;
    size_t lineEnd = nextLineFeed.from(start);
    if (lineEnd < end) {
      pos = lineEnd + 1;
      continue;
    }
    std::optional<Regex::Match> match =
        avatarRegex().firstMatch(text.substr(start, end + closing.size() - start));
    if (!match) {
      pos = end + 1;
      continue;
    }
    out.append(text, copied, start + match->start() - copied);
    out.append(avatarReplacement);
    copied = pos = start + match->end();
    replaced = true;
  }
  if (replaced) out.append(text, copied);
  return replaced;
}

// Appends the text with every occurrence of `from` replaced, left to right; false, and nothing
// appended, when there is none.
bool replaceInto(std::string_view text, std::string_view from, std::string_view to,
                 std::string& out) {
  size_t hit = findIn(text, from, 0);
  if (hit == std::string_view::npos) return false;
  size_t copied = 0;
  for (; hit != std::string_view::npos; hit = findIn(text, from, copied)) {
    out.append(text, copied, hit - copied);
    out.append(to);
    copied = hit + from.size();
  }
  out.append(text, copied);
  return true;
}

}  // namespace

std::string rewriteRules::headEndReplacement(const ThreadOrigin& origin) {
  std::string element = "<base href='" + origin.scheme + "://" + origin.host;
  if (origin.port) element += ":" + std::to_string(*origin.port);
  return element + "/'></head>";
}

std::string rewriteHtml(std::string_view text, const ThreadOrigin& origin) {
  // Two buffers in turn; a step that finds nothing to replace leaves its input where it is.
  std::string current;
  current.reserve(text.size() + text.size() / 4 + 64);
  // Plain matching is linear here: the lazy run stops at the next quote or line feed, and every
  // opening ends in a quote, so the scans from successive openings never overlap.
  pictureRegex().replaceAllInto(text, pictureReplacement, current);

  std::string spare;
  spare.reserve(current.size());
  if (replaceAvatars(current, spare)) std::swap(current, spare);

  spare.clear();
  spare.reserve(current.size() + current.size() / 8);
  if (replaceInto(current, tapHandler, tapHandlerReplacement, spare)) std::swap(current, spare);

  spare.clear();
  spare.reserve(current.size() + 256);
  if (replaceInto(current, headEnd, headEndReplacement(origin), spare)) std::swap(current, spare);
  return current;
}

}  // namespace Pellora
