// The one split of an address's authority, held against GLib's parser.
#include <glib.h>
#include <gtest/gtest.h>

#include <random>

#include "platform/pure/address.h"
#include "platform/pure/uri_text.h"

namespace Pellora::platform {
namespace {

TEST(Address, SplitAsWritten) {
  struct Case {
    const char* text;
    bool splits;
    const char *scheme, *host, *port;
    bool hasAuthority;
  };
  const Case cases[] = {
      {"http://Forum.Example:8631/read.php?tid=1", true, "http", "Forum.Example", "8631", true},
      {"HTTPS://h.example?q=a.example/", true, "HTTPS", "h.example", "", true},
      {"http://h.example#x:1", true, "http", "h.example", "", true},
      {"http://user:pw@h.example:81/x", true, "http", "h.example", "81", true},
      // The user part ends at the first "@", as GLib reads it.
      {"http://a@b@h.example/", true, "http", "b@h.example", "", true},
      {"http://h.example/a@b:c", true, "http", "h.example", "", true},
      {"http://[::1]:8080/x", true, "http", "[::1]", "8080", true},
      {"http://[::1]/x", true, "http", "[::1]", "", true},
      {"http://:8080/", true, "http", "", "8080", true},
      {"http:///path", true, "http", "", "", true},
      {"about:blank", true, "about", "", "", false},
      {"mailto:user@example", true, "mailto", "", "", false},
      {"svn+ssh://h/", true, "svn+ssh", "h", "", true},
      {"://h/", false, "", "", "", false},
      {"1http://h/", false, "", "", "", false},
      {"ht tp://h/", false, "", "", "", false},
      {"h.example/read.php", false, "", "", "", false},
      {"", false, "", "", "", false},
  };
  for (const auto& c : cases) {
    const auto parts = splitAddress(c.text);
    ASSERT_EQ(parts.has_value(), c.splits) << c.text;
    if (!parts) continue;
    EXPECT_EQ(parts->scheme, c.scheme) << c.text;
    EXPECT_EQ(parts->host, c.host) << c.text;
    EXPECT_EQ(parts->port, c.port) << c.text;
    EXPECT_EQ(parts->hasAuthority, c.hasAuthority) << c.text;
  }
}

TEST(Address, WebSchemesInAnyCase) {
  for (const char* web : {"http", "https", "HTTP", "Https"}) EXPECT_TRUE(isWebScheme(web)) << web;
  for (const char* other : {"", "ftp", "httpx", "http:", "ms-appx-web"})
    EXPECT_FALSE(isWebScheme(other)) << other;
}

// Wherever GLib's parser reads an escaped address, the split gives the same scheme, host and port.
TEST(Address, TheSplitReadsTheHostGLibReads) {
  const char* const schemes[] = {"http", "HTTPS", "ftp", "a+b.c-d"};
  const char* const pieces[] = {":", "/",   "?",    "#",   "@",    "h", "Ex.am", "[",
                                "]", "::1", "8080", "%41", "user", "-", "//",    "1"};
  std::mt19937 random(16);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<size_t> pickScheme(0, std::size(schemes) - 1);
  std::uniform_int_distribution<int> length(1, 8);
  int compared = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text = std::string(schemes[pickScheme(random)]) + "://";
    for (int n = length(random); n > 0; --n) text += pieces[pick(random)];
    char *scheme = nullptr, *host = nullptr;
    gint port = -1;
    const gboolean split =
        g_uri_split_network(text.c_str(), G_URI_FLAGS_ENCODED, &scheme, &host, &port, nullptr);
    const auto parts = splitAddress(text);
    if (split) {
      ++compared;
      ASSERT_TRUE(parts.has_value()) << text;
      EXPECT_EQ(g_ascii_strcasecmp(std::string(parts->scheme).c_str(), scheme), 0) << text;
      std::string_view ours = parts->host;
      if (ours.starts_with('[') && ours.ends_with(']')) ours = ours.substr(1, ours.size() - 2);
      EXPECT_EQ(percentDecodeUtf8(ours), host) << text;  // GLib decodes the host
      EXPECT_EQ(parts->port.empty() ? -1 : std::stoi(std::string(parts->port)), port) << text;
    }
    g_free(scheme);
    g_free(host);
  }
  EXPECT_GT(compared, 1000);  // enough addresses for the comparison to mean something
}

TEST(Address, ParsedAsGLibReadsIt) {
  struct Case {
    const char* text;
    AddressText form;
    bool parses;
    const char *scheme, *host;
    int port;
  };
  const Case cases[] = {
      {"http://h.example:8631/x", AddressText::Escaped, true, "http", "h.example", 8631},
      {"https://[::1]/x", AddressText::Escaped, true, "https", "::1", -1},
      // The host comes decoded either way.
      {"http://%66orum.example/", AddressText::Escaped, true, "http", "forum.example", -1},
      {"http://h.example/a%2Fb", AddressText::Escaped, true, "http", "h.example", -1},
      {"http://论坛.example/", AddressText::Plain, true, "http", "xn--kfsr23j.example", -1},
      {"about:blank", AddressText::Escaped, true, "about", "", -1},
      {"http://h.example:port/", AddressText::Escaped, false, "", "", -1},
      {"no address", AddressText::Escaped, false, "", "", -1},
  };
  for (const auto& c : cases) {
    const auto parsed = parseAddress(c.text, c.form);
    ASSERT_EQ(parsed.has_value(), c.parses) << c.text;
    if (!parsed) continue;
    EXPECT_EQ(parsed->scheme, c.scheme) << c.text;
    EXPECT_EQ(parsed->host, c.host) << c.text;
    EXPECT_EQ(parsed->port, c.port) << c.text;
  }
}

}  // namespace
}  // namespace Pellora::platform
