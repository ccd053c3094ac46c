// Values fixed when the application is built (CMake cache variables).
#pragma once

#include <string>

namespace Pellora {

struct BuildSettings {
  std::string addressServiceHost;  // host[:port] of the address service
  std::string defaultForumHost;   // host[:port] used when no forum host was fetched, or when forced
  std::string telemetryEndpoint;  // empty: telemetry sends nothing

  static BuildSettings fromBuild();
};

// The settings the application runs with. App hands them over once at its start, before any page
// is made, so that pages and helpers read them here rather than from the application object.
const BuildSettings& buildSettings();
void useBuildSettings(BuildSettings settings);

}  // namespace Pellora
