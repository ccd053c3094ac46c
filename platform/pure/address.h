// The one reading of an address's parts: the authority split by hand where the text itself is
// worked on, and GLib's parser where a host is looked up. Both split as GLib does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Pellora::platform {

// The pieces of "scheme://authority…" as they stand in the text, each a view into it.
struct AddressParts {
  std::string_view scheme;     // a letter, then letters, digits, "+", "-" and "."
  std::string_view authority;  // after "//", up to the first "/", "?" or "#"
  std::string_view host;       // after the first "@" of the authority; an IPv6 literal keeps its
                               // brackets; without the port
  std::string_view port;       // after the host's ":", empty when none
  // True when the scheme is followed by "//", so that the authority, host and port are there.
  bool hasAuthority = false;
};

// Nothing when the text does not begin with a scheme and ":".
std::optional<AddressParts> splitAddress(std::string_view text);

// "http" or "https", in any letter case.
bool isWebScheme(std::string_view scheme);

// Scheme, host and port as GLib's parser reads them from an absolute address: the host decoded,
// a non-ASCII name in its ASCII ("xn--") form, an IPv6 literal without brackets; the port -1 when
// none is given. Escaped text keeps its escapes elsewhere; plain text must hold only valid ones.
struct ParsedAddress {
  std::string scheme;
  std::string host;
  int port = -1;
};
enum class AddressText { Escaped, Plain };
std::optional<ParsedAddress> parseAddress(const std::string& text, AddressText form);

}  // namespace Pellora::platform
