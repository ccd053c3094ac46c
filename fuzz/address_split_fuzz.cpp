// The address split and the UTF-8 repair on arbitrary text: wherever GLib's parser reads a scheme,
// host and port from the text, the split reads the same ones; the repair always gives valid UTF-8
// and leaves valid UTF-8 as it is.
#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/pure/address.h"
#include "platform/pure/utf8.h"

namespace {

void checkSplit(const std::string& text) {
  char *scheme = nullptr, *host = nullptr;
  gint port = -1;
  if (!g_uri_split_network(text.c_str(), G_URI_FLAGS_ENCODED, &scheme, &host, &port, nullptr))
    return;
  const auto parts = Pellora::platform::splitAddress(text);
  if (!parts || g_ascii_strcasecmp(std::string(parts->scheme).c_str(), scheme) != 0) std::abort();
  std::string_view ours = parts->host;
  if (ours.starts_with('[') && ours.ends_with(']')) ours = ours.substr(1, ours.size() - 2);
  // GLib gives the host decoded, and a non-ASCII name in its ASCII form.
  GBytes* decoded =
      g_uri_unescape_bytes(ours.data(), static_cast<gssize>(ours.size()), nullptr, nullptr);
  if (decoded) {
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(decoded, &size));
    const std::string name(bytes ? bytes : "", size);
    const bool ascii = std::all_of(name.begin(), name.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii && name != host) std::abort();
    g_bytes_unref(decoded);
  }
  const int ourPort = parts->port.empty() ? -1 : std::atoi(std::string(parts->port).c_str());
  if (ourPort != port) std::abort();
  g_free(scheme);
  g_free(host);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // GLib's check counts a NUL byte as invalid, so it looks at the text with NUL replaced.
  using Pellora::platform::Nul;
  const std::string repaired = Pellora::platform::replaceInvalidUtf8(bytes, Nul::Replace);
  if (!g_utf8_validate(repaired.data(), static_cast<gssize>(repaired.size()), nullptr))
    std::abort();
  if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr) &&
      Pellora::platform::replaceInvalidUtf8(bytes) != bytes)
    std::abort();

  if (bytes.find('\0') == std::string::npos) checkSplit(bytes);
  return 0;
}
