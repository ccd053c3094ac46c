#include "reader/pure/forum_host.h"

#include <algorithm>
#include <cctype>

namespace Pellora {
namespace {

// A character that cannot stand unescaped in an address's authority or path.
bool cannotStandUnescaped(unsigned char c) {
  return c <= 0x20 || c == 0x7f || c == '\'' || c == '"' || c == '<' || c == '>' || c == '`' ||
         c == '\\';
}

}  // namespace

std::string currentForumHost(const SettingLookup& getSetting, const std::string& defaultHost) {
  const auto privateUrl = getSetting("privateUrl");
  if (!privateUrl || privateUrl->empty()) return defaultHost;
  if (const auto zeph = getSetting("autoUrlZeph"); zeph && !zeph->empty()) return defaultHost;
  return *privateUrl;
}

std::string forumAddress(const std::string& host) {
  return "http://" + host + "/";
}

std::optional<std::string> cookieDomain(const std::string& host) {
  // The host text also stands unescaped in the board index's base element.
  if (std::any_of(host.begin(), host.end(), cannotStandUnescaped)) return std::nullopt;
  // The authority ends at the first "/", "?" or "#" of what follows "http://".
  const std::string address = forumAddress(host);
  const size_t start = 7;
  const size_t end = address.find_first_of("/?#", start);
  std::string authority = address.substr(start, end - start);
  if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  std::string name;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    name = authority.substr(0, close + 1);
    const std::string rest = authority.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return std::nullopt;
    authority = rest;
  } else {
    const size_t colon = authority.find(':');
    name = authority.substr(0, colon);
    authority = colon == std::string::npos ? std::string() : authority.substr(colon);
  }
  // What may follow the name is a port: digits only.
  if (!authority.empty() && !std::all_of(authority.begin() + 1, authority.end(),
                                         [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  if (name.empty()) return std::nullopt;
  for (unsigned char c : name) {
    if (!(std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '[' || c == ']' || c == ':' ||
          c >= 0x80))
      return std::nullopt;
  }
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return name;
}

}  // namespace Pellora
