/*
 * Makes new picture files without replacing existing ones, and turns picture bytes into textures
 * within a pixel limit. CreateFileAsync settles the folder and a free name, then hands the open
 * stream to a NewFile, whose WriteBytesAsync fills and closes it or removes the file. GLib's
 * asynchronous calls are awaited one at a time, and their errors leave as exceptions.
 * decodePicture stands apart from the files and works on bytes in memory, without suspending.
 */
#include "platform/pictures.h"

#include <gdk/gdk.h>
#include <gio/gio.h>
#include <glib/gstdio.h>

#include <cerrno>

#include "platform/owned.h"

namespace Pellora::platform {
namespace {

// Bounds the name search in CreateFileAsync; the plain name counts as the first try, so the last
// suffix is " (10000)".
constexpr int kMaxVariants = 10000;

// A "/" would lead out of the chosen folder, "." and ".." name folders, and a NUL would cut the
// name short once it is passed as a C string.
bool isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

std::string uniqueFileName(const std::string& name, int n) {
  const size_t dot = name.rfind('.');
  // The number goes before the last dot only, so "a.tar.gz" gives "a.tar (2).gz". A leading dot
  // starts no extension: ".png" gives ".png (2)".
  const size_t split = dot == std::string::npos || dot == 0 ? name.size() : dot;
  return name.substr(0, split) + " (" + std::to_string(n) + ")" + name.substr(split);
}

NewFile::NewFile(Owned<GFile> file, Owned<GFileOutputStream> stream)
    : file_(std::move(file)), stream_(std::move(stream)) {
  // Reads the member, since the parameter has been moved from. A file without a local path gives
  // null here, kept as an empty string.
  Owned<char> path = own(g_file_get_path(file_.get()));
  path_ = path ? path.get() : "";
  // The name really taken, which can differ from the one asked for, such as "a (2).png".
  Owned<char> name = own(g_file_get_basename(file_.get()));
  name_ = name ? name.get() : "";
}

// The bytes are taken by value so that they live in the coroutine while the write is pending. One
// call is all a NewFile takes, because the stream ends closed. Each later step runs only while no
// error is set, so the first failure is the one thrown.
Task<void> NewFile::WriteBytesAsync(std::string bytes) {
  GOutputStream* stream = G_OUTPUT_STREAM(stream_.get());
  Owned<GError> error;
  {
    auto written = co_await GAsync([&](GAsyncReadyCallback cb, gpointer data) {
      g_output_stream_write_all_async(stream, bytes.data(), bytes.size(), G_PRIORITY_DEFAULT,
                                      nullptr, cb, data);
    });
    g_output_stream_write_all_finish(stream, written.get(), nullptr, out(error));
  }
  if (!error) {
    auto flushed = co_await GAsync([&](GAsyncReadyCallback cb, gpointer data) {
      g_output_stream_flush_async(stream, G_PRIORITY_DEFAULT, nullptr, cb, data);
    });
    g_output_stream_flush_finish(stream, flushed.get(), out(error));
  }
  if (!error) {
    // Closing is awaited and checked too, because a file system may report a failed write only
    // then.
    auto closed = co_await GAsync([&](GAsyncReadyCallback cb, gpointer data) {
      g_output_stream_close_async(stream, G_PRIORITY_DEFAULT, nullptr, cb, data);
    });
    g_output_stream_close_finish(stream, closed.get(), out(error));
  }
  if (error) {
    // Cleans up without collecting errors, so the first one is kept for the throw; closing a
    // stream that is already closed does no harm. The close comes before the delete.
    g_output_stream_close(stream, nullptr, nullptr);
    g_file_delete(file_.get(), nullptr, nullptr);
    throw GErrorException(std::move(error));
  }
}

std::string SavedPictures::Path() {
  // GLib owns this string and returns null when no pictures folder is configured; the return value
  // is a copy.
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES)) return dir;
  return std::string(g_get_home_dir()) + "/Pictures";
}

Task<std::unique_ptr<NewFile>> SavedPictures::CreateFileAsync(std::string name) {
  return CreateFileAsync(Path(), std::move(name));
}

Task<std::unique_ptr<NewFile>> SavedPictures::CreateFileAsync(std::string folder,
                                                              std::string name) {
  if (!isPlainFileName(name))
    failWithIoError(G_IO_ERROR_INVALID_FILENAME, "Invalid file name: " + name);
  // Succeeds also when the folder is there already, and makes missing parents.
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0)
    failWithIoError(G_IO_ERROR_FAILED,
                    "Cannot make the folder " + folder + ": " + g_strerror(errno));

  // With "a.png" and "a (2).png" taken, the tries for n = 1 and 2 fail and n = 3 creates "a
  // (3).png".
  for (int n = 1; n <= kMaxVariants; ++n) {
    const std::string candidate = n == 1 ? name : uniqueFileName(name, n);
    Owned<GFile> file = own(g_file_new_build_filename(folder.c_str(), candidate.c_str(), nullptr));
    // Exclusive creation: a name taken in the meantime fails here instead of being overwritten.
    auto result = co_await GAsync([&](GAsyncReadyCallback cb, gpointer data) {
      g_file_create_async(file.get(), G_FILE_CREATE_NONE, G_PRIORITY_DEFAULT, nullptr, cb, data);
    });
    Owned<GError> error;
    Owned<GFileOutputStream> stream =
        own(g_file_create_finish(file.get(), result.get(), out(error)));
    if (stream) co_return std::make_unique<NewFile>(std::move(file), std::move(stream));
    // Only a taken name is worth another try; an error such as a denied permission ends the search
    // at once.
    if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_EXISTS))
      throw GErrorException(std::move(error));
  }
  failWithIoError(G_IO_ERROR_EXISTS, "No free name for " + name + " in " + folder);
}

Glib::RefPtr<Gdk::Texture> decodePicture(const std::string& bytes, std::int64_t maxPixels) {
  // Declared before the loader, so it outlives the signal handler that holds its address.
  struct Sizes {
    std::int64_t max;
    int width = 0, height = 0;
    bool refused = false;
  } sizes{maxPixels};
  Owned<GdkPixbufLoader> owner = own(gdk_pixbuf_loader_new());
  GdkPixbufLoader* loader = owner.get();
  // Told its size before it makes its pixels: a size of 0 makes the loader give up there.
  g_signal_connect(loader, "size-prepared",
                   G_CALLBACK(+[](GdkPixbufLoader* self, int width, int height, gpointer data) {
                     auto* sizes = static_cast<Sizes*>(data);
                     sizes->width = width;
                     sizes->height = height;
                     // Widened before multiplying: 65536 x 65536 is 4294967296, too much for a
                     // 32-bit int. A picture of exactly the limit passes.
                     if (static_cast<std::int64_t>(width) * height > sizes->max) {
                       sizes->refused = true;
                       gdk_pixbuf_loader_set_size(self, 0, 0);
                     }
                   }),
                   &sizes);
  Owned<GError> error;
  const bool written = gdk_pixbuf_loader_write(
      loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), out(error));
  // Closed also after a failed write, which it requires; its error then adds nothing.
  const bool closed = written ? gdk_pixbuf_loader_close(loader, out(error))
                              : gdk_pixbuf_loader_close(loader, nullptr);
  // Borrowed from the loader, which must stay alive until the texture is made.
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  Glib::RefPtr<Gdk::Texture> texture;
  if (pixbuf) texture = Glib::wrap(gdk_texture_new_for_pixbuf(pixbuf));
  if (texture) return texture;
  // Checked before the loader's own error, so that the caller learns of the size limit and not of
  // the decoding that was broken off.
  if (sizes.refused) {
    failWithIoError(G_IO_ERROR_MESSAGE_TOO_LARGE, "The picture has " + std::to_string(sizes.width) +
                                                      "x" + std::to_string(sizes.height) +
                                                      " pixels, more than " +
                                                      std::to_string(maxPixels));
  }
  if (!error) failWithIoError(G_IO_ERROR_INVALID_DATA, "The bytes hold no picture");
  throw GErrorException(std::move(error));
}

}  // namespace Pellora::platform
