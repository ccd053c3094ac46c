/*
 * Keeps one settings object, empty until useBuildSettings() replaces it; references from
 * buildSettings() then show the new values.
 */
#include "core/build_settings.h"

namespace Pellora {

namespace {
BuildSettings& held() {
  static BuildSettings settings;
  return settings;
}
}  // namespace

const BuildSettings& buildSettings() {
  return held();
}

void useBuildSettings(BuildSettings settings) {
  held() = std::move(settings);
}

}  // namespace Pellora
