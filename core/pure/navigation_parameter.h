// The hand-over map of a navigation that opens a page on an address.
#pragma once

#include <any>
#include <map>
#include <optional>
#include <string>

namespace Pellora {

// One entry, "url", holding an absolute address as text; made anew for each navigation.
using NavigationParameter = std::map<std::string, std::string>;

// The "url" of a navigation's parameter; nothing when there is no map or it has no "url".
inline std::optional<std::string> navigationUrl(const std::any& parameter) {
  const auto* map = std::any_cast<NavigationParameter>(&parameter);
  if (!map) return std::nullopt;
  auto it = map->find("url");
  if (it == map->end()) return std::nullopt;
  return it->second;
}

}  // namespace Pellora
