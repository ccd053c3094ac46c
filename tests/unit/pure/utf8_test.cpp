// The one repair of ill-formed UTF-8, and the text forms of bytes that use it.
#include "platform/pure/utf8.h"

#include <gtest/gtest.h>

namespace Pellora::platform {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8, EachMaximalIllFormedSubpartIsOneReplacement) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"收藏 ok", "收藏 ok"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a" + R + "b"},
      {"\xE6\x94", R},                                   // a character cut at the end
      {"\xE6\x94x", R + "x"},                            // cut before the next character
      {"\xC0\xAF", R + R},                               // an overlong form
      {"\xED\xA0\x80", R + R + R},                       // a surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},               // past U+10FFFF
      {"\x80\x80", R + R},                               // lone continuation bytes
      {std::string("a\0b", 3), std::string("a\0b", 3)},  // NUL is well formed
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(replaceInvalidUtf8(bytes), text) << bytes;
}

TEST(Utf8, NulBytesReplacedOnlyWhenAsked) {
  const std::string bytes("a\0\xFF", 3);
  EXPECT_EQ(replaceInvalidUtf8(bytes, Nul::Keep), std::string("a\0", 2) + R);
  EXPECT_EQ(replaceInvalidUtf8(bytes, Nul::Replace), "a" + R + R);
}

TEST(Utf8, TextOfBytesAndOfFiles) {
  struct Case {
    const char* what;
    std::string bytes, utf8, file;
  };
  const Case cases[] = {
      {"plain", "收", "收", "收"},
      {"byte-order mark", "\xEF\xBB\xBF收", "收", "收"},
      {"mark then a flaw", "\xEF\xBB\xBF\xFF", R, R},
      {"a NUL", std::string("a\0", 2), std::string("a\0", 2), "a" + R},
      // Only a file is read as UTF-16 by its mark; UTF-8 bytes are repaired as they are.
      {"UTF-16 LE mark", std::string("\xFF\xFE\x36\x65", 4), R + R + "6e", "收"},
      {"UTF-16 BE mark, odd last byte", std::string("\xFE\xFF\x65\x36\x41", 5), R + R + "e6A",
       "收" + R},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8Text(c.bytes), c.utf8) << c.what;
    EXPECT_EQ(fileText(c.bytes), c.file) << c.what;
  }
}

}  // namespace
}  // namespace Pellora::platform
