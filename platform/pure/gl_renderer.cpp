/*
 * Searches the renderer string for known software rasterizer names, anywhere but in exact letter
 * case; an empty or unknown string gives false.
 */
#include "platform/pure/gl_renderer.h"

#include <array>

namespace Pellora::platform {

bool isSoftwareGlRenderer(std::string_view renderer) {
  static constexpr std::array<std::string_view, 5> kSoftware = {
      "llvmpipe", "softpipe", "Software Rasterizer", "swrast", "Microsoft Basic Render Driver"};
  for (std::string_view name : kSoftware) {
    if (renderer.find(name) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace Pellora::platform
