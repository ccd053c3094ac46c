// The local data folder, the packaged files and the pictures folder.
#pragma once

#include <functional>
#include <string>

#include "platform/task.h"

namespace Pellora::platform {

class LocalFolder {
 public:
  // Whether an item of that name exists in the local folder (no error when it does not).
  static Task<bool> TryGetItemAsync(std::string name);
  // The file's whole content; fails with the I/O error.
  static Task<std::string> ReadBytesAsync(std::string name);
  // Replaces the file with `bytes` atomically (temporary file, flush, rename). Replacements of
  // one file take effect in the order they were started. A failure writes one debug line and
  // leaves the previous file whole. `done` runs when this save has ended.
  static void ReplaceAsync(std::string name, std::string bytes,
                           std::function<void(bool ok)> done = {});
  static std::string path();
};

// The resource path inside the GResource ("ms-appx:///index.html" ->
// "/org/pellora/Pellora/index.html"); empty when the address is not a packaged one.
std::string packagedResourcePath(const std::string& msAppxUri);
// The packaged file's whole text; fails when there is no such file.
Task<std::string> readPackagedTextAsync(std::string msAppxUri);

}  // namespace Pellora::platform
