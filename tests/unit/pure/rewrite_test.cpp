/*
 * Checks the page rewriting in two ways. Tables of small pages state the exact output for
 * pictures, avatar scripts, the tap handler and the head end, including near misses that must come
 * back unchanged. Then random pages compare rewriteHtml with plainRewrite, which applies the same
 * rule constants as separate passes over the whole text. The tables thus guard what the rules say,
 * and the random test guards how rewriteHtml combines them.
 */
#include "reader/pure/rewrite.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "platform/pure/regex.h"
#include "platform/pure/text.h"

namespace {

using Pellora::rewriteHtml;
using Pellora::ThreadOrigin;
namespace rules = Pellora::rewriteRules;

const ThreadOrigin forum{"http", "bbs.example.cn", std::nullopt};

// One complete script in the form the avatar rule accepts; the near misses below are made by
// changing a single detail of it. Its picture address is in double quotes, which the picture rule
// ignores, so a script the avatar rule rejects comes back wholly unchanged.
const std::string avatar =
    R"(<SCRIPT>showface('<BR><span style="padding:10px 0;" id="face12"><img src="images/face/3.gif" border="0" /></span>');</SCRIPT>)";
// Written out here and not taken from the rules, so that a change to the replacement shows up as a
// failure in the table.
const std::string dot = "<font color=green>●</font>";

// Replaces all occurrences, so "SCRIPT" changes both the opening and the closing tag. The from
// text has to occur in the avatar, or the case would silently test the unchanged script.
std::string withAvatar(const std::string& from, const std::string& to) {
  return Pellora::platform::replaceAll(avatar, from, to);
}

struct Case {
  const char* name;
  std::string input;
  ThreadOrigin origin;
  std::string expected;
};

// The picture rule moves the address from src to alt and leaves src empty, keeping the attributes
// that follow. It expects exactly "<img src='" or "<input src='", so capitals, double quotes,
// another attribute in front or a second blank leave the element as it was.
TEST(RewriteTest, RewritesThreadPages) {
  const std::string button =
      "<input src='http://img.example.cn/p.jpg' type='image' "
      "onclick=\"window.open('read.php?action=image&url='+encodeURIComponent(location.href)+'&src='"
      "+encodeURIComponent(this.src))\">";
  const std::string rewrittenButton =
      "<input src='' width='30' alt='http://img.example.cn/p.jpg' type='image' "
      "onclick=\"window.open('read.php?action=image&url='+encodeURIComponent(location.href)+'&src='"
      "+encodeURIComponent(/^[a-z][a-z0-9+.-]*:/i.test(this.alt)?this.alt:"
      "new window.URL(this.alt,document.baseURI).href))\">";
  // The avatar with a single-quoted picture fits both the picture and the avatar rule, and the
  // whole script must still end up as the dot. With two head ends, both get a base element.
  const Case cases[] = {
      {"picture", "<img src='pics/a.jpg' border=0>", forum,
       "<img src='' width='30' alt='pics/a.jpg' border=0>"},
      {"two pictures", "<img src='a.jpg'><img src='b.jpg'>", forum,
       "<img src='' width='30' alt='a.jpg'><img src='' width='30' alt='b.jpg'>"},
      {"capitals", "<IMG src='a.jpg'>", forum, "<IMG src='a.jpg'>"},
      {"double quotes", "<img src=\"a.jpg\">", forum, "<img src=\"a.jpg\">"},
      {"attribute first", "<img border=0 src='a.jpg'>", forum, "<img border=0 src='a.jpg'>"},
      {"two blanks", "<img  src='a.jpg'>", forum, "<img  src='a.jpg'>"},
      {"line feed in source", "<img src='a\nb.jpg'>", forum, "<img src='a\nb.jpg'>"},
      {"empty source", "<img src=''>", forum, "<img src='' width='30' alt=''>"},
      {"picture button", button, forum, rewrittenButton},
      {"avatar", "前" + avatar + "后", forum, "前" + dot + "后"},
      {"two avatars", avatar + avatar, forum, dot + dot},
      {"avatar picture quoted once", withAvatar("\"images/face/3.gif\"", "'images/face/3.gif'"),
       forum, dot},
      {"avatar without digits", withAvatar("face12", "face"), forum, withAvatar("face12", "face")},
      {"avatar lower case", withAvatar("SCRIPT", "script"), forum, withAvatar("SCRIPT", "script")},
      {"avatar blank before closing tag", withAvatar(";</", "; </"), forum,
       withAvatar(";</", "; </")},
      {"avatar other style", withAvatar("10px", "5px"), forum, withAvatar("10px", "5px")},
      {"avatar across lines", withAvatar("border", "\nborder"), forum,
       withAvatar("border", "\nborder")},
      {"no head", "<html><body>x</body></html>", forum, "<html><body>x</body></html>"},
      {"one head", "<head><title>t</title></head><body>", forum,
       "<head><title>t</title><base href='http://bbs.example.cn/'></head><body>"},
      {"two heads", "</head>x</head>", forum,
       "<base href='http://bbs.example.cn/'></head>x<base href='http://bbs.example.cn/'></head>"},
      {"head in capitals", "<HEAD></HEAD>", forum, "<HEAD></HEAD>"},
      {"port",
       "</head>",
       {"http", "bbs.example.cn", 8080},
       "<base href='http://bbs.example.cn:8080/'></head>"},
      {"https",
       "</head>",
       {"https", "bbs.example.cn", std::nullopt},
       "<base href='https://bbs.example.cn/'></head>"},
      {"empty text", "", forum, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rewriteHtml(c.input, c.origin), c.expected);
  }
}

// The pattern alone: which part of a text it takes, and what it leaves.
TEST(RewriteTest, AvatarPatternIsTheForumsForm) {
  const Pellora::platform::Regex pattern(rules::avatarPattern);
  // The blanks at both ends count: group 1 takes all that stands between "<img" and "/>", and the
  // "a bare img" row searches the avatar for this exact text.
  const std::string attributes = R"( src="images/face/3.gif" border="0" )";
  // An empty picture means an empty group 1 when a match is expected; in rows without a match it
  // is not looked at.
  struct PatternCase {
    const char* name;
    std::string text;
    std::optional<std::string> match;  // the whole match, or none
    std::string picture;               // the img element's attributes, group 1
  };
  const PatternCase cases[] = {
      {"the forum's script", "前" + avatar + "后", avatar, attributes},
      {"the first of two", avatar + "\n" + withAvatar("face12", "face7"), avatar, attributes},
      {"a bare img", withAvatar("<img" + attributes + "/>", "<img/>"),
       withAvatar("<img" + attributes + "/>", "<img/>"), ""},
      {"many digits", withAvatar("face12", "face0123456789"),
       withAvatar("face12", "face0123456789"), attributes},
      {"no digits", withAvatar("face12", "face"), std::nullopt, ""},
      {"letters after the digits", withAvatar("face12", "face12a"), std::nullopt, ""},
      {"lower-case script", withAvatar("SCRIPT", "script"), std::nullopt, ""},
      {"lower-case br", withAvatar("<BR>", "<br>"), std::nullopt, ""},
      {"another style", withAvatar("10px", "5px"), std::nullopt, ""},
      {"a blank before the closing tag", withAvatar(";</", "; </"), std::nullopt, ""},
      {"no semicolon", withAvatar("');", "')"), std::nullopt, ""},
      {"a line feed in the img", withAvatar("border", "\nborder"), std::nullopt, ""},
      {"img not closed by />", withAvatar(" /></span>", "></span>"), std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = pattern.firstMatch(c.text);
    // Has to stop the test on a mismatch, because the lines below dereference both optionals.
    ASSERT_EQ(found.has_value(), c.match.has_value());
    if (!found) continue;
    EXPECT_EQ(found->group(0), *c.match);
    EXPECT_EQ(found->group(1), c.picture);
  }
}

// The four steps done plainly, each over the whole text.
std::string plainRewrite(const std::string& text) {
  using Pellora::platform::Regex;
  using Pellora::platform::replaceAll;
  // Each pass reads the output of the one before, so the order shows. For "<img src='</head>'>"
  // the picture pass first moves "</head>" into alt, and the base element is put in there later.
  // With the head pass first, the quote in "<base href='" would end the src value early.
  std::string out = Regex(rules::picturePattern).replaceAll(text, rules::pictureReplacement);
  out = Regex(rules::avatarPattern).replaceAll(out, rules::avatarReplacement);
  out = replaceAll(out, rules::tapHandler, rules::tapHandlerReplacement);
  // The origin is fixed to forum, so the text compared with this must be rewritten for forum too.
  return replaceAll(out, rules::headEnd, rules::headEndReplacement(forum));
}

TEST(RewriteTest, SameAsPlainMatchingOnGeneratedPages) {
  // The pieces from the "<SCRIPT>" opening to its closing tag form a full avatar when drawn in
  // order. Other draws give scripts that are cut off, nested or broken by a line feed or quote,
  // where a combined scan could most easily differ from separate passes.
  const std::string pieces[] = {
      avatar,
      "<SCRIPT>showface('<BR><span style=\"padding:10px 0;\" id=\"face",
      "7",
      "\"><img",
      " src=\"f.gif\" ",
      "/></span>');</SCRIPT>",
      "/>",
      "\n",
      "'",
      "<img src='",
      "<input src='a.jpg'",
      "&src='+encodeURIComponent(this.src)",
      "</head>",
      "中文",
      "<",
      "x",
  };
  // A fixed seed repeats the same pages on every run with the same standard library, so a failure
  // can be reproduced.
  std::mt19937 random(20240501);
  // The upper bound is inclusive, hence the minus one; without it the index could run past the
  // array.
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 40);
  for (int i = 0; i < 5000; ++i) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += pieces[pick(random)];
    // ASSERT ends the loop at the first difference, and the failing page is printed because it is
    // not stored anywhere else.
    ASSERT_EQ(rewriteHtml(text, forum), plainRewrite(text)) << text;
  }
}

}  // namespace
