// The text forms of an address, percent-decoding and form encoding. Pure text, no GLib.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Pellora::platform {

// The fully escaped form: every byte that may not stand in an address as it is (controls, space,
// non-ASCII, and ASCII such as " < > \ ^ ` { | }) becomes %XX in upper case; a "%" that does not
// begin a valid escape becomes "%25"; valid escapes stay exactly as written.
std::string absoluteUriText(std::string_view uri);

// The display form of the same address: escapes of characters with no reserved meaning are
// decoded (unreserved ASCII letters, digits and - . _ ~, and each run of escapes that forms one
// valid UTF-8 character outside ASCII and outside the C1 controls); escapes of reserved
// characters, of "%", of controls and of space stay as they are.
std::string displayUriText(std::string_view uri);

// Each "%" with two hexadecimal digits is one byte; a "%" without them stays; "+" stays "+".
// The bytes are read as UTF-8, each ill-formed sequence replaced by U+FFFD.
std::string percentDecodeUtf8(std::string_view text);

// application/x-www-form-urlencoded in the given order: letters, digits and - . _ ~ as they are,
// space as "+", every other byte as %XX.
std::string formUrlEncoded(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace Pellora::platform
