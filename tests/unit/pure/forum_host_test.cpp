#include "reader/pure/forum_host.h"

#include <gtest/gtest.h>

#include <map>

namespace Pellora {
namespace {

constexpr const char* kDefault = "default.example:8631";

struct HostCase {
  std::optional<std::string> privateUrl, autoUrlZeph;
  const char* expected;
};

TEST(ForumHost, PrivateUrlUnlessMissingEmptyOrForcedToTheDefault) {
  const HostCase cases[] = {
      {std::nullopt, std::nullopt, kDefault},
      {std::nullopt, "1", kDefault},
      {"", std::nullopt, kDefault},
      {"", "1", kDefault},
      {"private.example", "1", kDefault},
      {"private.example", "", "private.example"},
      {"private.example", std::nullopt, "private.example"},
      {"private.example:8080", std::nullopt, "private.example:8080"},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> stored;
    if (c.privateUrl) stored["privateUrl"] = *c.privateUrl;
    if (c.autoUrlZeph) stored["autoUrlZeph"] = *c.autoUrlZeph;
    // The store as it is, "" included: an empty value must count as missing either way.
    const SettingLookup lookup = [&](const std::string& key) -> std::optional<std::string> {
      auto it = stored.find(key);
      if (it == stored.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(currentForumHost(lookup, kDefault), c.expected)
        << c.privateUrl.value_or("<missing>") << " / " << c.autoUrlZeph.value_or("<missing>");
  }
}

TEST(ForumHost, AddressAndCookieDomain) {
  struct Case {
    const char* host;
    const char* address;
    std::optional<std::string> domain;
  };
  const Case cases[] = {
      {"forum.example", "http://forum.example/", "forum.example"},
      {"127.0.0.1:8631", "http://127.0.0.1:8631/", "127.0.0.1"},
      {"forum.example/bbs", "http://forum.example/bbs/", "forum.example"},
      {"Forum.Example:80/bbs", "http://Forum.Example:80/bbs/", "forum.example"},
      {"[::1]:8631", "http://[::1]:8631/", "[::1]"},
      {"", "http:///", std::nullopt},
      {":8631", "http://:8631/", std::nullopt},
      {"bad host", "http://bad host/", std::nullopt},
      {"forum.example:port", "http://forum.example:port/", std::nullopt},
      {"forum'.example", "http://forum'.example/", std::nullopt},
      // Characters that cannot stand unescaped, also behind a valid name: the text goes into the
      // board index's base element as it is.
      {"forum.example/'><script>", "http://forum.example/'><script>/", std::nullopt},
      {"forum.example/\"x", "http://forum.example/\"x/", std::nullopt},
      {"forum.example/<b", "http://forum.example/<b/", std::nullopt},
      {"forum.example/b>", "http://forum.example/b>/", std::nullopt},
      {"forum.example/`x", "http://forum.example/`x/", std::nullopt},
      {"forum.example\\bbs", "http://forum.example\\bbs/", std::nullopt},
      {"forum.example/a b", "http://forum.example/a b/", std::nullopt},
      {"forum.example\t", "http://forum.example\t/", std::nullopt},
      {"forum.example\n", "http://forum.example\n/", std::nullopt},
      {"forum.example/\x01", "http://forum.example/\x01/", std::nullopt},
      {"forum.example/\x7f", "http://forum.example/\x7f/", std::nullopt},
      // Characters an address may hold as they are still give the host name.
      {"forum.example/bbs?a=1&b=%20#x", "http://forum.example/bbs?a=1&b=%20#x/", "forum.example"},
      {"论坛.example", "http://论坛.example/", "论坛.example"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(forumAddress(c.host), c.address) << c.host;
    EXPECT_EQ(cookieDomain(c.host), c.domain) << c.host;
  }
}

}  // namespace
}  // namespace Pellora
