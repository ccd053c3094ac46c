// Ordinal text helpers shared by the pages and the text logic.
#pragma once

#include <string>
#include <string_view>

namespace Pellora::platform {

inline bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Replaces every non-overlapping occurrence of `from`, scanning left to right.
inline std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
    out.append(text, pos, hit - pos);
    out.append(to);
  }
  out.append(text, pos);
  return out;
}

// The text with each NUL byte as U+FFFD, for interfaces that take C strings and would stop at it.
inline std::string withoutNul(std::string_view text) {
  return replaceAll(text, std::string_view("\0", 1), "\xEF\xBF\xBD");
}

}  // namespace Pellora::platform
