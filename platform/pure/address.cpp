/*
 * Reads addresses in two ways. splitAddress cuts the text into views without decoding or copying,
 * so the text must outlive the parts; parseAddress lets GLib parse and copies the results out.
 */
#include "platform/pure/address.h"

#include <glib.h>

#include "platform/pure/text.h"

namespace Pellora::platform {
namespace {

bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSchemeCharacter(char c) {
  return isLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::optional<AddressParts> splitAddress(std::string_view text) {
  const size_t colon = text.find(':');
  // A colon past the first position also proves that text[0] exists.
  if (colon == 0 || colon == std::string_view::npos || !isLetter(text[0])) return std::nullopt;
  AddressParts parts;
  parts.scheme = text.substr(0, colon);
  for (const char c : parts.scheme)
    if (!isSchemeCharacter(c)) return std::nullopt;
  // An address such as "mailto:a" ends here with its scheme alone.
  if (text.compare(colon + 1, 2, "//") != 0) return parts;
  parts.hasAuthority = true;
  const std::string_view rest = text.substr(colon + 3);
  parts.authority = rest.substr(0, rest.find_first_of("/?#"));
  // The user part ends at the first "@", as GLib's parser splits it.
  std::string_view hostPort = parts.authority;
  if (const size_t at = hostPort.find('@'); at != std::string_view::npos)
    hostPort.remove_prefix(at + 1);
  // An IPv6 literal keeps its colons: the port follows the closing bracket.
  const size_t close = hostPort.starts_with('[') ? hostPort.find(']') : std::string_view::npos;
  // For "u@[::1]:80" the text after "@" is "[::1]:80": the bracket closes at 4, the search from
  // there finds the colon at 5, and the host is "[::1]", the port "80".
  const size_t portColon = hostPort.find(':', close == std::string_view::npos ? 0 : close);
  parts.host = hostPort.substr(0, portColon);
  if (portColon != std::string_view::npos) parts.port = hostPort.substr(portColon + 1);
  return parts;
}

bool isWebScheme(std::string_view scheme) {
  const std::string lower = asciiLower(scheme);
  return lower == "http" || lower == "https";
}

std::optional<ParsedAddress> parseAddress(const std::string& text, AddressText form) {
  GUri* uri = g_uri_parse(
      text.c_str(), form == AddressText::Escaped ? G_URI_FLAGS_ENCODED : G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  ParsedAddress parsed;
  parsed.scheme = g_uri_get_scheme(uri);
  if (const char* host = g_uri_get_host(uri)) parsed.host = host;
  parsed.port = g_uri_get_port(uri);
  // The strings belong to the GUri, so they are copied before this.
  g_uri_unref(uri);
  return parsed;
}

}  // namespace Pellora::platform
