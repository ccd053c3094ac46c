// Wraps PCRE2 for searching and replacing in byte strings. The constructor compiles the pattern
// once, and searches then share matchFrom, each with match data of its own, so the compiled code
// is only read. Results are pairs of byte offsets, from which Match cuts its views and
// replaceAllInto builds its output. The width must be defined before pcre2.h is included, as it
// selects the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "platform/pure/regex.h"

#include <pcre2.h>

#include <memory>
#include <stdexcept>

namespace Pellora::platform {

namespace {

std::string errorText(int code) {
  PCRE2_UCHAR buffer[256];
  int length = pcre2_get_error_message(code, buffer, sizeof buffer);
  // A negative length means that no full message could be had, so the number stands in.
  return length < 0
             ? "regular expression error " + std::to_string(code)
             : std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
}

struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataFree>;

// Sized from the pattern, so the offsets of all its groups fit beside those of the whole match.
MatchData newMatchData(const pcre2_code* code) {
  MatchData data(pcre2_match_data_create_from_pattern(code, nullptr));
  if (!data) throw std::bad_alloc();
  return data;
}

// A piece of a replacement text: a literal run, or a group number.
struct Piece {
  std::string_view literal;
  size_t group = 0;
  bool isGroup = false;
};

// With one group, "a$1b$9" becomes "a", group 1 and "b$9", since an unknown group stays literal.
// One digit is read, so "$12" is group 1 and then "2". The pieces view the replacement, which must
// outlive them.
std::vector<Piece> parseReplacement(std::string_view replacement, size_t groupCount) {
  std::vector<Piece> pieces;
  size_t literalStart = 0;
  for (size_t i = 0; i + 1 < replacement.size(); ++i) {
    char next = replacement[i + 1];
    if (replacement[i] != '$' || next < '0' || next > '9') continue;
    size_t group = static_cast<size_t>(next - '0');
    if (group > groupCount) continue;
    if (i > literalStart) pieces.push_back({replacement.substr(literalStart, i - literalStart)});
    pieces.push_back({{}, group, true});
    literalStart = i + 2;
    ++i;
  }
  if (literalStart < replacement.size()) pieces.push_back({replacement.substr(literalStart)});
  return pieces;
}

}  // namespace

Regex::Regex(std::string_view pattern) {
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  if (!context) throw std::bad_alloc();
  // Fixed here rather than taken from the library's build, so "." stops at a line feed only.
  pcre2_set_newline(context, PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), 0, &error,
                        &errorOffset, context);
  // Freed before the check below, so the throw leaks nothing.
  pcre2_compile_context_free(context);
  if (!code_) {
    throw std::invalid_argument(errorText(error) + " at offset " + std::to_string(errorOffset) +
                                " of " + std::string(pattern));
  }
  uint32_t captures = 0;
  pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &captures);
  groupCount_ = captures;
  // Where JIT is not available this stays false, and matchFrom uses the interpreter.
  jit_ = pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE) == 0;
}

Regex::~Regex() {
  pcre2_code_free(code_);
}

bool Regex::matchFrom(std::string_view text, size_t start, pcre2_match_data* data) const {
  // An empty view may carry a null pointer, which the engine refuses.
  auto subject = reinterpret_cast<PCRE2_SPTR>(text.data() ? text.data() : "");
  // The whole text is passed with an offset, not cut at start, so that "^" and lookbehinds still
  // see what comes before.
  int rc = jit_ ? pcre2_jit_match(code_, subject, text.size(), start, 0, data, nullptr)
                : pcre2_match(code_, subject, text.size(), start, 0, data, nullptr);
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc < 0) throw std::runtime_error(errorText(rc));
  return true;
}

std::optional<Regex::Match> Regex::firstMatch(std::string_view text) const {
  MatchData data = newMatchData(code_);
  if (!matchFrom(text, 0, data.get())) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  // The offsets are copied because the match data is freed on return; one group makes four of
  // them.
  return Match(*this, text, std::vector<size_t>(ovector, ovector + 2 * (groupCount_ + 1)));
}

void Regex::replaceAllInto(std::string_view text, std::string_view replacement,
                           std::string& out) const {
  const std::vector<Piece> pieces = parseReplacement(replacement, groupCount_);
  MatchData data = newMatchData(code_);
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  size_t copied = 0;  // text before this is in out already
  size_t start = 0;
  // The end itself is a valid start, for an empty match there. Replacing "x*" by "-" in "ab"
  // matches at 0, 1 and 2 and gives "-a-b-".
  while (start <= text.size() && matchFrom(text, start, data.get())) {
    out.append(text.data() + copied, ovector[0] - copied);
    for (const Piece& piece : pieces) {
      if (!piece.isGroup) {
        out.append(piece.literal);
      } else if (ovector[2 * piece.group] != PCRE2_UNSET) {
        out.append(text.data() + ovector[2 * piece.group],
                   ovector[2 * piece.group + 1] - ovector[2 * piece.group]);
      }
    }
    copied = ovector[1];
    // An empty match would be found again at the same place forever, so the search moves on by
    // one; the skipped byte is still copied, as copied stays behind.
    start = ovector[1] > ovector[0] ? ovector[1] : ovector[1] + 1;
  }
  out.append(text.data() + copied, text.size() - copied);
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacement) const {
  std::string out;
  out.reserve(text.size());
  replaceAllInto(text, replacement, out);
  return out;
}

std::string_view Regex::Match::group(size_t number) const {
  // With one group there are four offsets: number 1 needs index 3 and passes, number 2 needs index
  // 5 and gives an empty view.
  if (2 * number + 1 >= offsets_.size() || offsets_[2 * number] == PCRE2_UNSET) return {};
  return text_.substr(offsets_[2 * number], offsets_[2 * number + 1] - offsets_[2 * number]);
}

std::string_view Regex::Match::group(std::string_view name) const {
  // PCRE2 wants a terminated name, which a view does not promise.
  const std::string terminated(name);
  int number = pcre2_substring_number_from_name(regex_->code_,
                                                reinterpret_cast<PCRE2_SPTR>(terminated.c_str()));
  return number < 0 ? std::string_view() : group(static_cast<size_t>(number));
}

}  // namespace Pellora::platform
