// Renderer strings as drivers report them: the CPU rasterizers against hardware ones.
#include "platform/pure/gl_renderer.h"

#include <gtest/gtest.h>

using Pellora::platform::isSoftwareGlRenderer;

namespace {

TEST(GlRenderer, CpuRasterizersAreToldFromHardware) {
  struct Case {
    const char* renderer;
    bool software;
  };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa DRI Intel(R) HD Graphics 530 (SKL GT2) (Software Rasterizer)", true},
      {"swrast", true},
      {"D3D12 (Microsoft Basic Render Driver)", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 5500 XT (navi14, LLVM 15.0.7, DRM 3.52, 6.3.9-arch1-1)", false},
      {"FD618", false},
      {"Mali-G52 (Panfrost)", false},
      {"virgl (Intel(R) UHD Graphics 620)", false},
      {"D3D12 (NVIDIA GeForce RTX 3060)", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isSoftwareGlRenderer(c.renderer), c.software) << c.renderer;
  }
}

}  // namespace
