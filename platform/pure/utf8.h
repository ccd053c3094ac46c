// Bytes read as UTF-8 text: the one repair of ill-formed UTF-8 and the text forms of files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Pellora::platform {

inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
// U+FFFD, which stands for bytes that do not decode.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Looks at the UTF-8 sequence that starts at bytes[0] (size > 0). Returns its length when it is
// well formed; otherwise 0, with `bad` set to the length of its maximal ill-formed subpart (at
// least 1).
size_t utf8Sequence(const uint8_t* bytes, size_t size, size_t& bad);

enum class Nul { Keep, Replace };

// The bytes as UTF-8, each maximal ill-formed subsequence replaced by one U+FFFD. With
// Nul::Replace each NUL byte becomes U+FFFD too, for interfaces that take C strings and would
// stop at it.
std::string replaceInvalidUtf8(std::string_view bytes, Nul nul = Nul::Keep);

// UTF-8 bytes as text: a leading byte-order mark left out, then repaired as above.
std::string utf8Text(std::string_view bytes);

// A file's bytes as text, as a text reader reads them: UTF-16 in the order of its byte-order mark
// (a lone surrogate or an odd last byte as U+FFFD), else UTF-8 as utf8Text gives it, NUL bytes as
// U+FFFD. One flaw never makes the whole file unreadable.
std::string fileText(std::string_view bytes);

}  // namespace Pellora::platform
