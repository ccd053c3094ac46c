// The forum host that is current now, and the forum address and cookie domain made from it.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace Pellora {

using SettingLookup = std::function<std::optional<std::string>(const std::string& key)>;

// The saved "privateUrl", unless it is missing or empty or "autoUrlZeph" is on: then the default.
// An empty value counts as missing, whichever way `getSetting` gives it. Worked out afresh at
// every use.
std::string currentForumHost(const SettingLookup& getSetting, const std::string& defaultHost);

// "http://" + host + "/".
std::string forumAddress(const std::string& host);

// The host alone (no user part, port or path) of "http://" + host + "/" as GLib's address parser
// gives it, in lower case: an IPv6 literal without brackets, a non-ASCII name in its ASCII
// ("xn--") form. Nothing when that text does not form an absolute address with a host name or
// IP address, or when the host text holds a character that cannot stand unescaped in an address
// (' " < > ` \, white space, a control character).
std::optional<std::string> cookieDomain(const std::string& host);

}  // namespace Pellora
