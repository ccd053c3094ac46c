// Values fixed when the application is built (CMake cache variables).
#pragma once

#include <string>

namespace Pellora {

struct BuildSettings {
  std::string addressServiceHost;  // host[:port] of the address service
  std::string defaultForumHost;    // host[:port] used when no forum host was fetched, or when forced
  std::string telemetryEndpoint;   // empty: telemetry sends nothing

  static BuildSettings fromBuild();
};

}  // namespace Pellora
