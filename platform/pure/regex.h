// Regular expressions with the default options the pages expect: case-sensitive, "." matches any
// byte except a line feed, named groups, lazy repeats. PCRE2 in byte mode, JIT-compiled once.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;

namespace Pellora::platform {

// Immutable once built, so one instance can serve every call, from any thread.
class Regex {
 public:
  // One match; its views point into the searched text, which must outlive it, as must the Regex.
  class Match {
   public:
    // Group 0 is the whole match; an unset or unknown group gives an empty view.
    std::string_view group(size_t number) const;
    std::string_view group(std::string_view name) const;
    size_t start() const { return offsets_[0]; }
    size_t end() const { return offsets_[1]; }

   private:
    friend class Regex;
    Match(const Regex& regex, std::string_view text, std::vector<size_t> offsets)
        : regex_(&regex), text_(text), offsets_(std::move(offsets)) {}
    const Regex* regex_;
    std::string_view text_;
    std::vector<size_t> offsets_;  // start and end of each group, PCRE2_UNSET when unset
  };

  // Throws std::invalid_argument with the engine's message when the pattern does not compile.
  explicit Regex(std::string_view pattern);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // The calls below throw std::runtime_error when a match stops on a resource limit of the engine.

  // The leftmost match, searched from the start of the text.
  std::optional<Match> firstMatch(std::string_view text) const;

  // Appends the text with every non-overlapping match, left to right, replaced. In the replacement
  // "$" and a digit stands for that group (for a group the pattern has); every other character
  // stands for itself. After an empty match the search goes on one byte further.
  void replaceAllInto(std::string_view text, std::string_view replacement, std::string& out) const;
  std::string replaceAll(std::string_view text, std::string_view replacement) const;

 private:
  // Matches from byte `start` of `text` into `data`; false when there is no match.
  bool matchFrom(std::string_view text, size_t start, pcre2_real_match_data_8* data) const;

  pcre2_real_code_8* code_;
  bool jit_ = false;
  size_t groupCount_ = 0;
};

}  // namespace Pellora::platform
