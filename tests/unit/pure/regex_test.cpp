/*
 * Exercises the regular expression wrapper through its public calls: finding the first match and
 * reading its groups, replacing matches, and reporting a pattern that does not compile. The larger
 * tests walk a table and put the row into SCOPED_TRACE, so a failure names its case. The tables
 * fix behaviour that callers depend on, such as byte-wise matching, "$" handling and groups that
 * are unset.
 */
#include "platform/pure/regex.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "reader/pure/address_answer.h"

namespace {

using Pellora::platform::Regex;

// The local static compiles the pattern on the first call and reuses it afterwards. A pattern that
// failed to compile would therefore throw inside the calling test, not during program start.
const Regex& answerPattern() {
  static const Regex regex(Pellora::kAddressAnswerPattern);
  return regex;
}

struct AnswerCase {
  const char* name;
  std::string text;
  std::optional<std::pair<std::string, std::string>> expected;  // privateUrl, url
};

// In "<p>a|b\nc</p><p>d|e</p>" the first attempt fails because the url may not run over the line
// feed after b. The search moves on, and privateUrl becomes "<p>d", tag included. The host part
// may hold a line feed, as the row with "\n<b>" shows.
TEST(RegexTest, AnswerPatternTakesTheFirstMatch) {
  const AnswerCase cases[] = {
      {"plain answer", "<p>bbs.example.cn|http://bbs.example.cn/index.php</p>",
       std::pair{"bbs.example.cn", "http://bbs.example.cn/index.php"}},
      {"markup before the host", "<div>\n<b>bbs.example.cn|http://u.example/</b></div>",
       std::pair{"\n<b>bbs.example.cn", "http://u.example/"}},
      {"line break before the tag", "<p>bbs.example.cn|http://u.example/\n</p>", std::nullopt},
      {"line break, a later place matches", "<p>a|b\nc</p><p>d|e</p>", std::pair{"<p>d", "e"}},
      {"several addresses", "<p>h1.example|http://u1/</p>\n<p>h2.example|http://u2/</p>",
       std::pair{"h1.example", "http://u1/"}},
      {"address right before the tag", "<p>h|<b>x</b>", std::pair{"h", "<b>x"}},
      {"Chinese text", "<p>论坛|http://u/帖子</p>", std::pair{"论坛", "http://u/帖子"}},
      {"empty text", "", std::nullopt},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Regex::Match> match = answerPattern().firstMatch(c.text);
    // ASSERT leaves the test on a mismatch, so past this line both sides hold a value or neither
    // does, and reading c.expected below is valid.
    ASSERT_EQ(match.has_value(), c.expected.has_value());
    if (!match) continue;
    EXPECT_EQ(match->group("privateUrl"), c.expected->first);
    EXPECT_EQ(match->group("url"), c.expected->second);
    EXPECT_EQ(match->group(1), c.expected->first);
    EXPECT_EQ(match->group(0), c.text.substr(match->start(), match->end() - match->start()));
    // Comparing addresses shows that no copy was made: c.text has to stay alive and unchanged for
    // as long as the group is read.
    EXPECT_EQ(match->group(0).data(), c.text.data() + match->start());  // a view into the text
  }
}

// On "b" the first alternative fails, so group 1 exists but is unset, while 7 and "none" do not
// exist at all. They all read as empty text without an error, so a caller cannot tell them from a
// group that matched nothing.
TEST(RegexTest, GroupsOutsideTheMatchAreEmpty) {
  const std::string text = "b";
  const Regex regex("(a)|(?<second>b)");
  std::optional<Regex::Match> match = regex.firstMatch(text);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->start(), 0u);
  EXPECT_EQ(match->end(), 1u);
  EXPECT_EQ(match->group(1), "");
  EXPECT_EQ(match->group(2), "b");
  EXPECT_EQ(match->group("second"), "b");
  EXPECT_EQ(match->group(7), "");
  EXPECT_EQ(match->group("none"), "");
}

struct ReplaceCase {
  const char* pattern;
  std::string text;
  const char* replacement;
  std::string expected;
};

// For "a*" on "baac": an empty match before b gives "-", b is copied, "aa" gives "-", the empty
// match before c gives another "-", c is copied, and the end gives the last one: "-b--c-".
TEST(RegexTest, ReplaceAll) {
  const ReplaceCase cases[] = {
      {"(a)(b)", "xaby ab", "[$2$1]", "x[ba]y [ba]"},
      {"(a)b", "ab", "<$0>", "<ab>"},
      {"(a)", "a", "$x$", "$x$"},          // "$" without a digit stands for itself
      {"(a)", "a", "$$1", "$a"},           // no "$$" escape
      {"(a)", "a", "$2", "$2"},            // no such group
      {"(a)|(b)", "ab", "[$1]", "[a][]"},  // unset group
      {"x*", "abc", "-", "-a-b-c-"},       // empty matches advance one byte
      {"a*", "baac", "-", "-b--c-"},
      {"x*", "", "-", "-"},
      {"z", "", "-", ""},
      {".", "a\r\nb", "_", "__\n_"},  // "." takes "\r" but not "\n"
      {"a.b", "a\nb", "_", "a\nb"},
      {"img", "IMG img", "x", "IMG x"},  // case-sensitive
      {".", "中", "_", "___"},           // bytes, not characters
      {".", "\xe4\xb8", "_", "__"},      // a character cut short is no error
      {"<(img|input) src='(.*?)'", "<input src='a'><img src=''>", "<$1 alt='$2'",
       "<input alt='a'><img alt=''>"},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.text);
    Regex regex(c.pattern);
    EXPECT_EQ(regex.replaceAll(c.text, c.replacement), c.expected);
    // The prefilled string shows that replaceAllInto appends to its output and does not clear it
    // first.
    std::string out = "kept:";
    regex.replaceAllInto(c.text, c.replacement, out);
    EXPECT_EQ(out, "kept:" + c.expected);
  }
}

TEST(RegexTest, BadPatternThrowsWithTheEngineMessage) {
  try {
    Regex regex("(unclosed");
    FAIL() << "no exception";
  } catch (const std::invalid_argument& error) {
    // Only a fragment of the message is compared, so the wrapper may put other words around the
    // engine's text.
    EXPECT_NE(std::string(error.what()).find("missing closing parenthesis"), std::string::npos)
        << error.what();
  }
}

}  // namespace
