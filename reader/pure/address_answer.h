// The address service's answer: a host, "|", an address, up to the next tag; the first match
// counts.
#pragma once

namespace Pellora {

inline constexpr const char* kAddressAnswerPattern = R"(>(?<privateUrl>[^\|]+)\|(?<url>.+?)<)";

}  // namespace Pellora
