// What a display's GL renderer string says of the hardware behind it.
#pragma once

#include <string_view>

namespace Pellora::platform {

// Whether GL_RENDERER names a rasterizer that runs on the CPU (Mesa's llvmpipe, softpipe and
// swrast, Windows' basic render driver under WSL): GL there draws on the processor as cairo does.
bool isSoftwareGlRenderer(std::string_view renderer);

}  // namespace Pellora::platform
