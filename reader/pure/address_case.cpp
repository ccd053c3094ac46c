/*
 * Lowers the scheme and host of an address in a copy, using offsets measured in the original text.
 */
#include "reader/pure/address_case.h"

#include "platform/pure/address.h"
#include "platform/pure/text.h"

namespace Pellora {
std::string normalizedAddress(std::string_view address) {
  std::string text(address);
  const auto parts = platform::splitAddress(address);
  if (!parts || !parts->hasAuthority) return text;
  // The user part is case-sensitive: the host and port follow its "@".
  const size_t hostStart = parts->host.data() - address.data();
  const size_t authorityEnd = parts->authority.data() - address.data() + parts->authority.size();
  for (size_t i = 0; i < parts->scheme.size(); ++i) text[i] = platform::asciiLower(text[i]);
  for (size_t i = hostStart; i < authorityEnd; ++i) text[i] = platform::asciiLower(text[i]);
  return text;
}

}  // namespace Pellora
