// The saved-pictures folder and new files in it; the decoding of picture bytes.
#pragma once

#include <gdkmm/texture.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/task.h"

typedef struct _GFile GFile;
typedef struct _GFileOutputStream GFileOutputStream;

namespace Pellora::platform {

// A file that has just been created, open for writing from its start.
class NewFile {
 public:
  NewFile(Owned<GFile> file, Owned<GFileOutputStream> stream);
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  const std::string& path() const { return path_; }
  const std::string& name() const { return name_; }

  // Writes all the bytes, flushes and closes the file. On a failure the file is removed, so no
  // empty or partial file stays behind, and the error is thrown.
  Task<void> WriteBytesAsync(std::string bytes);

 private:
  Owned<GFile> file_;
  Owned<GFileOutputStream> stream_;  // released first, which closes it if still open
  std::string path_;
  std::string name_;
};

class SavedPictures {
 public:
  // The XDG pictures folder; ~/Pictures when none is configured.
  static std::string Path();
  // Creates the file in that folder, which is made when missing. When the name is taken, the
  // first free one of "name (2).ext", "name (3).ext", ... is used instead (GenerateUniqueName).
  // Throws GErrorException when the folder cannot be made, the name is not a plain file name
  // (empty, "." or "..", or holding "/" or a NUL) or the file cannot be created.
  static Task<std::unique_ptr<NewFile>> CreateFileAsync(std::string name);
  // The same in another folder.
  static Task<std::unique_ptr<NewFile>> CreateFileAsync(std::string folder, std::string name);
};

// The picture the bytes hold, decoded by the picture loaders. Throws GErrorException when they
// hold no picture the loaders know, or one of more than maxPixels pixels, which is refused
// before its pixels are decoded.
Glib::RefPtr<Gdk::Texture> decodePicture(const std::string& bytes, std::int64_t maxPixels);

// The n-th variant of a taken name (n >= 2): "a.png" -> "a (2).png", "a" -> "a (2)".
std::string uniqueFileName(const std::string& name, int n);

}  // namespace Pellora::platform
