// The case-insensitive parts of an address text, in the form the web view gives them.
#pragma once

#include <string>
#include <string_view>

namespace Pellora {

// The text with its scheme and its host (the authority behind any "user@", port included) in
// lower case, everything else as it is. Text with no "scheme://" is returned unchanged.
std::string normalizedAddress(std::string_view address);

}  // namespace Pellora
