// Ordinal text helpers shared by the pages and the text logic.
#pragma once

#include <string>
#include <string_view>

#include "platform/pure/utf8.h"

namespace Pellora::platform {

// ASCII letters in lower case, every other byte as it is (no locale).
inline char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiLower(c);
  return out;
}

inline bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Replaces every non-overlapping occurrence of `from`, scanning left to right.
inline std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos;
       pos = hit + from.size()) {
    out.append(text, pos, hit - pos);
    out.append(to);
  }
  out.append(text, pos);
  return out;
}

// The text with each NUL byte as U+FFFD, for interfaces that take C strings and would stop at it.
inline std::string withoutNul(std::string_view text) {
  return replaceInvalidUtf8(text, Nul::Replace);
}

}  // namespace Pellora::platform
