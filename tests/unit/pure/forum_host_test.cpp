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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(forumAddress(c.host), c.address) << c.host;
    EXPECT_EQ(cookieDomain(c.host), c.domain) << c.host;
  }
}

}  // namespace
}  // namespace Pellora
