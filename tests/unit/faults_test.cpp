// The test forum's gzip bomb is what it claims to be: a valid gzip stream of 1 GiB of zero bytes.
#include "tests/forum/faults.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace Pellora::testing {
namespace {

TEST(Faults, TheBombIsAWholeGzipStreamOfOneGibOfZeros) {
  const auto bomb = faultAnswer("/fault/bomb", {{"of", "thread"}});
  ASSERT_TRUE(bomb);
  EXPECT_LT(bomb->body.size(), 1100u * 1024);
  GZlibDecompressor* decompressor = g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP);
  std::string out(1 << 20, '\0');
  gsize offset = 0;
  guint64 total = 0;
  bool zeros = true;
  GConverterResult result = G_CONVERTER_CONVERTED;
  GError* error = nullptr;
  while (result != G_CONVERTER_FINISHED && result != G_CONVERTER_ERROR) {
    gsize read = 0, written = 0;
    result = g_converter_convert(G_CONVERTER(decompressor), bomb->body.data() + offset,
                                 bomb->body.size() - offset, out.data(), out.size(),
                                 G_CONVERTER_INPUT_AT_END, &read, &written, &error);
    offset += read;
    total += written;
    zeros = zeros && out.find_first_not_of('\0') >= written;
  }
  // The decompressor checks the trailer's CRC and length before it reports the end.
  EXPECT_EQ(result, G_CONVERTER_FINISHED) << (error ? error->message : "");
  g_clear_error(&error);
  g_object_unref(decompressor);
  EXPECT_EQ(total, guint64{1} << 30);
  EXPECT_TRUE(zeros);
  EXPECT_EQ(offset, bomb->body.size());
}

}  // namespace
}  // namespace Pellora::testing
