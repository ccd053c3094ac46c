/*
 * Extracts a picture's address from a link and builds a file name from a time and that address.
 */
#include "reader/pure/image_name.h"

#include "platform/pure/uri_text.h"

namespace Pellora {

std::string pictureAddressOf(std::string_view linkAddress) {
  const size_t at = linkAddress.find("src");
  // The length test keeps substr from throwing when the link ends in "src".
  if (at == std::string_view::npos || at + 4 >= linkAddress.size()) return {};
  return platform::percentDecodeUtf8(linkAddress.substr(at + 4));
}

std::string pictureExtension(std::string_view address) {
  const size_t dot = address.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == address.size()) return {};
  const size_t separator = address.find_last_of("/\\:");
  if (separator != std::string_view::npos && separator > dot) return {};
  return std::string(address.substr(dot));
}

std::string pictureFileName(int64_t unixSeconds, std::string_view address) {
  return std::to_string(unixSeconds) + pictureExtension(address);
}

}  // namespace Pellora
