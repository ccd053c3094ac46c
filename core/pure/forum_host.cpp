#include "core/pure/forum_host.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

#include "core/pure/setting_keys.h"
#include "platform/pure/address.h"
#include "platform/pure/text.h"

namespace Pellora {
namespace {

// A character that cannot stand unescaped in an address's authority or path.
bool cannotStandUnescaped(unsigned char c) {
  return c <= 0x20 || c == 0x7f || c == '\'' || c == '"' || c == '<' || c == '>' || c == '`' ||
         c == '\\';
}

}  // namespace

std::string currentForumHost(const SettingLookup& getSetting, const std::string& defaultHost) {
  const auto privateUrl = getSetting(settingKeys::kPrivateUrl);
  if (!privateUrl || privateUrl->empty()) return defaultHost;
  if (const auto zeph = getSetting(settingKeys::kAutoUrlZeph); zeph && !zeph->empty())
    return defaultHost;
  return *privateUrl;
}

std::string forumAddress(const std::string& host) {
  return "http://" + host + "/";
}

std::optional<std::string> cookieDomain(const std::string& host) {
  // The host text also stands unescaped in the board index's base element.
  if (std::any_of(host.begin(), host.end(), cannotStandUnescaped)) return std::nullopt;
  // The host as GLib's parser gives it is the one the cookie store matches cookies against: an
  // IPv6 literal without brackets, a non-ASCII name in its ASCII form as the web view sends it.
  const auto parsed = platform::parseAddress(forumAddress(host), platform::AddressText::Plain);
  if (!parsed) return std::nullopt;
  std::string name = parsed->host;
  // GLib passes on what no host name holds (a second "@", a decoded "/"); no address reaches it.
  const bool plainName = std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_';
  });
  if (name.empty() || !(plainName || g_hostname_is_ip_address(name.c_str()))) return std::nullopt;
  return platform::asciiLower(name);
}

}  // namespace Pellora
