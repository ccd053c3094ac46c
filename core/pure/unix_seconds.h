// Whole seconds since 1970-01-01 00:00:00 UTC, as record ids and picture file names use them.
#pragma once

#include <chrono>
#include <cstdint>

namespace Pellora {

// The difference taken as a floating number of seconds and truncated toward zero; 64 bits, so
// that the count goes on past 2038.
inline int64_t unixSeconds(
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now()) {
  const double seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
  return static_cast<int64_t>(seconds);
}

}  // namespace Pellora
