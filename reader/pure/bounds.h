// How much of what the network sends the reader holds at most. Each is well above what the forum
// and its address service send, and far below what would hurt a phone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Pellora {

// The address service's answer, which is also kept in the settings as "newHtml".
inline constexpr std::size_t kMaxAddressAnswerBytes = std::size_t{1} << 20;
// A thread page as fetched for the rewrite, after its content coding is removed.
inline constexpr std::size_t kMaxThreadPageBytes = std::size_t{32} << 20;
// A picture's bytes, for the viewer and for the save.
inline constexpr std::size_t kMaxPictureBytes = std::size_t{64} << 20;
// A picture's size once decoded; one with more pixels is refused before it is decoded.
inline constexpr std::int64_t kMaxPicturePixels = 100'000'000;

}  // namespace Pellora
