// The local data folder, the packaged files and the pictures folder.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/task.h"

typedef struct _GError GError;

namespace Pellora::platform {

// How a save ended: no error once the new bytes are on disk; else the error, and the previous
// file is as it was.
struct SaveResult {
  std::exception_ptr error;
  bool ok() const { return !error; }
  std::string message() const;  // the error's message, "" when there is none
};

// Replaces the file at `path` with `bytes`: a temporary file in the target's folder, written
// whole, fsynced, renamed over the target, the folder fsynced. A symlink is replaced through to
// the file it names. On a failure the temporary file is removed and the target is untouched.
// Blocks; for the start-up and the save thread.
bool replaceFileDurably(const std::string& path, std::string_view bytes, GError** error);

// The same off the UI thread. Saves and edits of one path run one after the other in the order
// they were started, so the last one requested is what the file ends with. A failure writes one
// debug line.
Completion<SaveResult> saveFileAsync(std::string path, std::string bytes);
// Reads the file's bytes (nothing when there is none) after the saves of `path` started before,
// hands them to `change` and saves what it gives back, with no other save of that path between
// the read and the write. An error of the read or of `change` writes nothing and is the result.
Completion<SaveResult> editFileAsync(
    std::string path, std::function<std::string(std::optional<std::string> bytes)> change);
// Completes once every save of `path` started before the call has ended.
Completion<bool> savesEnded(std::string path);

// Removes the temporary files that killed saves left in the folder, also next to the files its
// symlinks name. Temporary files of saves running now stay.
void removeInterruptedSaves(const std::string& folder);

class LocalFolder {
 public:
  // Whether an item of that name exists in the local folder (no error when it does not).
  static Task<bool> TryGetItemAsync(std::string name);
  // The file's whole content; fails with the I/O error.
  static Task<std::string> ReadBytesAsync(std::string name);
  // saveFileAsync and editFileAsync for a file of the local folder. Reads of a file wait for
  // its saves started before them.
  static Completion<SaveResult> ReplaceAsync(std::string name, std::string bytes);
  static Completion<SaveResult> EditAsync(
      std::string name, std::function<std::string(std::optional<std::string> bytes)> change);
  static std::string path();
};

// The resource path inside the GResource ("ms-appx:///index.html" ->
// "/org/pellora/Pellora/index.html"); empty when the address is not a packaged one.
std::string packagedResourcePath(const std::string& msAppxUri);
// The packaged file's whole text; fails when there is no such file.
Task<std::string> readPackagedTextAsync(std::string msAppxUri);

}  // namespace Pellora::platform
