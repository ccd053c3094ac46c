// Forum hosts that are not plain names: the forum cookies reach the forum at every host that
// forms an address.
#include <gtest/gtest.h>

#include "platform/settings.h"
#include "reader/openIndex.h"
#include "reader/openList.h"
#include "tests/forum/forum.h"
#include "tests/ui/support/browse.h"
#include "tests/ui/support/forum_app.h"
#include "tests/ui/support/harness.h"
#include "tests/ui/support/web.h"

using namespace Pellora;
using namespace Pellora::testing;

namespace {

struct HostCase {
  const char* name;
  const char* host;  // "PORT" stands for the forum's port
  bool ipv6;         // needs the forum on [::1]
};

// GoogleTest finds this by argument lookup and prints the case's name in its messages instead of
// the struct's raw bytes.
void PrintTo(const HostCase& c, std::ostream* os) {
  *os << c.name;
}

// ForumAppTest is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second ::testing::Test base.
class ForumHosts : public ForumAppTest, public ::testing::WithParamInterface<HostCase> {};

TEST_P(ForumHosts, TheBoardListCarriesTheForumCookies) {
  const auto& c = GetParam();
  if (c.ipv6 && !forum.listenOnIPv6Loopback())
    GTEST_SKIP() << "this machine cannot listen on [::1]";
  std::string host = c.host;
  // Each host must contain "PORT": without it find() gives npos and replace() throws. With port
  // 8080, "[::1]:PORT" becomes "[::1]:8080".
  host.replace(host.find("PORT"), 4, std::to_string(forum.port()));
  // The settings go in before startApp, so the app finds the host under test from its first
  // request.
  auto& settings = platform::LocalSettings::current();
  settings.insert("autoUrl", "1");
  settings.insert("privateUrl", host);
  settings.insert("disAvatar", "1");
  startApp("Pellora.openIndex");
  auto index = harness->pageAs<openIndex>();
  ASSERT_TRUE(waitForScript(*index->web, "document.querySelectorAll('#boards a').length", "5"));
  ASSERT_TRUE(clickLink(*index->web, "a[href='thread0806.php?fid=2']"));
  ASSERT_TRUE(harness->waitForPage("Pellora.openList"));

  std::optional<TestForum::Request> list;
  ASSERT_TRUE(waitUntil([&] {
    // Other requests to the path are passed over; of several that match, the last is kept.
    for (const auto& r : forum.requestsTo("/thread0806.php"))
      if (r.query == "fid=2") list = r;
    return list.has_value();
  }));
  EXPECT_EQ(list->cookies.count("ismob") ? list->cookies.at("ismob") : "<none>", "1");
  EXPECT_EQ(list->cookies.count("hiddenface") ? list->cookies.at("hiddenface") : "<none>", "1");
}

// The cases are named by `name`, not by host, because GoogleTest allows no brackets, colons or
// dots in a test name.
INSTANTIATE_TEST_SUITE_P(
    Hosts, ForumHosts,
    ::testing::Values(HostCase{"IPv6Literal", "[::1]:PORT", true},
                      // *.localhost reaches the loopback without a name server.
                      HostCase{"NonAsciiName", "例子.localhost:PORT", false},
                      HostCase{"UserPart", "user@127.0.0.1:PORT", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
