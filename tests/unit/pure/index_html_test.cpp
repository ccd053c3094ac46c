// The board index page's text edits.
#include "reader/pure/index_html.h"

#include <gtest/gtest.h>

using namespace Pellora;

namespace {

TEST(IndexHtml, ABaseBeforeEachHeadEndAndTheSignInMark) {
  struct Case {
    const char* what;
    const char* text;
    const char* host;
    bool signedIn;
    const char* expected;
  };
  const Case cases[] = {
      {"one head end", "<head></head><body></body>", "f.example", false,
       "<head><base href='http://f.example/'></head><body></body>"},
      {"no head end: no base element", "<body>x</body>", "f.example", false, "<body>x</body>"},
      {"two head ends: two base elements", "</head>a</head>", "f.example", false,
       "<base href='http://f.example/'></head>a<base href='http://f.example/'></head>"},
      {"a head end in capitals stays", "<HEAD></HEAD>", "f.example", false, "<HEAD></HEAD>"},
      {"a host with a port", "</head>", "127.0.0.1:8631", false,
       "<base href='http://127.0.0.1:8631/'></head>"},
      {"signed out: the mark stays", "<script>var winduser = ''</script>", "f", false,
       "<script>var winduser = ''</script>"},
      {"signed in", "</head><script>var winduser = ''</script>", "f", true,
       "<base href='http://f/'></head><script>var winduser = '1'</script>"},
      {"signed in, two marks: both edited", "var winduser = '';var winduser = ''", "f", true,
       "var winduser = '1';var winduser = '1'"},
      {"signed in, no mark: unchanged", "<script>var winduser='';</script>", "f", true,
       "<script>var winduser='';</script>"},
      {"an empty template", "", "f", true, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(indexHtml(c.text, c.host, c.signedIn), c.expected) << c.what;
}

}  // namespace
