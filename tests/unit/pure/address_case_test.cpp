// The scheme and host of an address text in lower case.
#include "reader/pure/address_case.h"

#include <gtest/gtest.h>

using namespace Pellora;

namespace {

TEST(NormalizedAddress, SchemeAndHostInLowerCaseTheRestAsItIs) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8631/read.php?tid=1", "http://127.0.0.1:8631/read.php?tid=1"},
      {"HTTP://Forum.Example/Read.php?TID=1#Top", "http://forum.example/Read.php?TID=1#Top"},
      {"Https://LocalHost:8080", "https://localhost:8080"},
      {"http://Forum.Example?Q=A", "http://forum.example?Q=A"},
      {"http://Forum.Example#Frag", "http://forum.example#Frag"},
      // The user part is case-sensitive, the host behind its "@" is not.
      {"http://User:Pass@Forum.Example/P", "http://User:Pass@forum.example/P"},
      {"http://[::FFFF:7F00:1]:80/A", "http://[::ffff:7f00:1]:80/A"},
      // An "@" in the path is no user part.
      {"http://Forum.Example/A@B", "http://forum.example/A@B"},
      {"http:///Path", "http:///Path"},
      // No "scheme://": nothing to tell apart.
      {"Forum.Example/Read.php", "Forum.Example/Read.php"},
      {"Mailto:User@Example", "Mailto:User@Example"},
      {"://Forum.Example/", "://Forum.Example/"},
      {"1http://Forum.Example/", "1http://Forum.Example/"},
      {"ht tp://Forum.Example/", "ht tp://Forum.Example/"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizedAddress(c.text), c.expected) << c.text;
}

}  // namespace
