// The picture address inside a forum picture link, and the name a saved picture gets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Pellora {

// The text that begins four characters after the first "src" of the link (just behind "src="),
// percent-decoded once as UTF-8; "" when the link holds no text there.
std::string pictureAddressOf(std::string_view linkAddress);

// The extension of the address read as a path: from the last "." behind the last "/", "\" or
// ":" to the end, dot included; "" when there is no such dot or it is the last character.
std::string pictureExtension(std::string_view address);

// The seconds in decimal digits directly followed by the address's extension.
std::string pictureFileName(int64_t unixSeconds, std::string_view address);

}  // namespace Pellora
