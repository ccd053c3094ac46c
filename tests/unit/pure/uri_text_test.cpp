/*
 * Fixes how address text is converted between raw, percent-escaped and readable forms, and how
 * form fields are encoded. The tables concentrate on input that is easily damaged: stray percent
 * signs, reserved characters, and bytes that are not valid UTF-8. Such bytes stay escaped in
 * display text but become U+FFFD in percentDecodeUtf8.
 */
#include "platform/pure/uri_text.h"

#include <gtest/gtest.h>

namespace Pellora::platform {
namespace {

// Plain C strings end at the first NUL, so these rows cannot contain one. The percent decoding
// table uses std::string because "%00" yields a NUL.
struct Case {
  const char* input;
  const char* expected;
};

// A percent sign is kept only before two hex digits, so existing escapes are not escaped twice. In
// "%zz%4" neither sign qualifies, and both become "%25": "%25zz%254".
TEST(UriText, AbsoluteTextEscapesWhatMayNotStandInAnAddress) {
  const Case cases[] = {
      {"http://h/read.php?tid=1&page=2#p3", "http://h/read.php?tid=1&page=2#p3"},
      {"http://h/a b", "http://h/a%20b"},
      {"http://h/\xE5\x9B\xBE.jpg", "http://h/%E5%9B%BE.jpg"},
      {"http://h/?q=%e5%9b%be&r=%2F", "http://h/?q=%e5%9b%be&r=%2F"},  // escapes kept as written
      {"http://h/100%", "http://h/100%25"},
      {"http://h/%zz%4", "http://h/%25zz%254"},
      {"http://h/\"<>\\^`{|}", "http://h/%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"http://h/\t\x7F", "http://h/%09%7F"},
      {"http://[::1]:8/!$&'()*+,;=:@~", "http://[::1]:8/!$&'()*+,;=:@~"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(absoluteUriText(c.input), c.expected) << c.input;
}

// Decoding "%2F" or "%26" would change how the address splits into parts, so these stay escaped. A
// bad byte does not stop the decoding: in "%FF%E5%9B%BE" the first escape remains and the
// character after it is decoded.
TEST(UriText, DisplayTextDecodesOnlyCharactersWithoutReservedMeaning) {
  const Case cases[] = {
      {"http://h/%41%7a%30%2D%2e%5F%7E", "http://h/Az0-._~"},
      {"http://h/?u=%2F%3F%23%26%3D%2B%25", "http://h/?u=%2F%3F%23%26%3D%2B%25"},
      {"http://h/%20%09%7F%22%3C", "http://h/%20%09%7F%22%3C"},
      {"http://h/%E5%9B%BE%e7%89%87", "http://h/\xE5\x9B\xBE\xE7\x89\x87"},
      {"http://h/\xE5\x9B\xBE a", "http://h/\xE5\x9B\xBE%20a"},  // raw text first escaped
      {"http://h/%E5%9B", "http://h/%E5%9B"},                    // cut character
      {"http://h/%C0%AF%ED%A0%80", "http://h/%C0%AF%ED%A0%80"},  // overlong, surrogate
      {"http://h/%C2%85%C2%A0", "http://h/%C2%85\xC2\xA0"},      // C1 control stays
      {"http://h/%FF%E5%9B%BE", "http://h/%FF\xE5\x9B\xBE"},
      {"http://h/x?action=image&url=a&src=http%3A%2F%2Fp%2Fa%20b.jpg",
       "http://h/x?action=image&url=a&src=http%3A%2F%2Fp%2Fa%20b.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(displayUriText(c.input), c.expected) << c.input;
}

// In "%4g%%41" the first two signs lack two hex digits and stay, while "%41" becomes A. A plus
// sign is not turned into a blank here. "%E5%9B" begins a valid character and gives one
// replacement; in "%F0%80%80" the 80 cannot follow F0, so each byte gives its own.
TEST(UriText, PercentDecodingReadsTheBytesAsUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"http%3A%2F%2Fp%2Fa%20b.jpg", "http://p/a b.jpg"},
      {"%E5%9B%BE+%e7%89%87", "\xE5\x9B\xBE+\xE7\x89\x87"},
      {"100%", "100%"},
      {"%4g%%41", "%4g%A"},
      {"a%FFb",
       "a\xEF\xBF\xBD"
       "b"},
      {"%E5%9B", "\xEF\xBF\xBD"},  // one replacement for a cut character
      {"%F0%80%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"%00", std::string(1, '\0')},
      {"", ""},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(percentDecodeUtf8(input), expected) << input;
}

// Fields come out in the order given, not sorted. A blank becomes "+", while "&" and "=" inside a
// value are escaped so they cannot be read as separators.
TEST(UriText, FormEncodingKeepsTheFieldOrder) {
  EXPECT_EQ(formUrlEncoded({{"a", "get"}, {"system", "uwp"}, {"v", "1.0"}}),
            "a=get&system=uwp&v=1.0");
  EXPECT_EQ(formUrlEncoded({{"z", "a b&c=d"}, {"\xE5\x9B\xBE", "~*'"}}),
            "z=a+b%26c%3Dd&%E5%9B%BE=~%2A%27");
  EXPECT_EQ(formUrlEncoded({}), "");
  // Empty names and values are not dropped: two empty fields still give two "=" signs joined by
  // "&".
  EXPECT_EQ(formUrlEncoded({{"", ""}, {"", ""}}), "=&=");
}

}  // namespace
}  // namespace Pellora::platform
