#include "reader/pure/address_case.h"

#include <algorithm>

namespace Pellora {
namespace {

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isSchemeCharacter(char c) {
  const char l = lowerAscii(c);
  return (l >= 'a' && l <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::string normalizedAddress(std::string_view address) {
  std::string text(address);
  const size_t schemeEnd = text.find("://");
  if (schemeEnd == std::string::npos || schemeEnd == 0) return text;
  const char first = lowerAscii(text[0]);
  if (first < 'a' || first > 'z') return text;
  for (size_t i = 0; i < schemeEnd; ++i)
    if (!isSchemeCharacter(text[i])) return text;

  const size_t authorityStart = schemeEnd + 3;
  const size_t authorityEnd = std::min(text.find_first_of("/?#", authorityStart), text.size());
  // The user part is case-sensitive: the host is what follows its "@".
  size_t hostStart = authorityStart;
  const std::string_view authority(text.data() + authorityStart, authorityEnd - authorityStart);
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) hostStart += at + 1;
  for (size_t i = 0; i < schemeEnd; ++i) text[i] = lowerAscii(text[i]);
  for (size_t i = hostStart; i < authorityEnd; ++i) text[i] = lowerAscii(text[i]);
  return text;
}

}  // namespace Pellora
