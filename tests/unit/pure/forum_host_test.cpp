#include "core/pure/forum_host.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <map>
#include <random>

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
      // The domain the cookie store matches: GLib's host, without brackets.
      {"[::1]:8631", "http://[::1]:8631/", "::1"},
      {"[::1", "http://[::1/", std::nullopt},
      // A user part ends at the first "@", as GLib splits it; what is left must be a name.
      {"user@forum.example:8631", "http://user@forum.example:8631/", "forum.example"},
      {"a@b@forum.example", "http://a@b@forum.example/", std::nullopt},
      {"%66orum.example", "http://%66orum.example/", "forum.example"},
      {"forum.example%2Fx", "http://forum.example%2Fx/", std::nullopt},
      {"forum.example:99999", "http://forum.example:99999/", std::nullopt},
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
      // Non-ASCII names in the ASCII form that the web view sends and the store matches.
      {"论坛.example", "http://论坛.example/", "xn--kfsr23j.example"},
      {"例子.TEST:8631/bbs", "http://例子.TEST:8631/bbs/", "xn--fsqu00a.test"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(forumAddress(c.host), c.address) << c.host;
    EXPECT_EQ(cookieDomain(c.host), c.domain) << c.host;
  }
}

// Host texts made of the pieces that parsers read differently. Whenever the rule gives a domain,
// it is GLib's host of the forum address and a cookie made with it goes to that address; whenever
// GLib reads a host name or IP address from a text that can stand in an address, the rule gives
// one.
TEST(ForumHost, TheCookieDomainIsTheHostGLibReadsAndReachesTheForumAddress) {
  const char* const pieces[] = {
      "forum", ".", "example",   "Ex",   "例子", "论坛", "xn--fsqu00a", "@", ":", "8631",
      "[",     "]", "::1",       "%41",  "%2F",  "%",    "/",           "?", "#", "-",
      "_",     "1", "127.0.0.1", "user", "~",    "!",    "$",           "'", " "};
  std::mt19937 random(13);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 8);
  int given = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string host;
    for (int n = length(random); n > 0; --n) host += pieces[pick(random)];
    const std::optional<std::string> domain = cookieDomain(host);
    GUri* uri = g_uri_parse(forumAddress(host).c_str(), G_URI_FLAGS_NONE, nullptr);
    std::string parsed = uri && g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
    for (char& c : parsed) c = g_ascii_tolower(c);
    const bool standsInAnAddress = host.find_first_of("'\" \t\n") == std::string::npos;
    const bool name =
        !parsed.empty() &&
        (parsed.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-._") == std::string::npos ||
         g_hostname_is_ip_address(parsed.c_str()));
    EXPECT_EQ(domain.has_value(), standsInAnAddress && name) << host << " -> " << parsed;
    if (domain) {
      ++given;
      EXPECT_EQ(*domain, parsed) << host;
      // An address sends the root path for an empty one ("http://h?q/").
      GUri* sent = g_uri_build(G_URI_FLAGS_NONE, "http", nullptr, g_uri_get_host(uri),
                               g_uri_get_port(uri), "/", nullptr, nullptr);
      SoupCookie* cookie = soup_cookie_new("ismob", "1", domain->c_str(), "/", -1);
      EXPECT_TRUE(soup_cookie_applies_to_uri(cookie, sent)) << host << " -> " << *domain;
      soup_cookie_free(cookie);
      g_uri_unref(sent);
    }
    if (uri) g_uri_unref(uri);
  }
  EXPECT_GT(given, 1000);  // the pieces make enough names for the test to mean something
}

}  // namespace
}  // namespace Pellora
