#include "platform/storage.h"

#include <gio/gio.h>

#include <deque>
#include <map>

#include "platform/debug.h"
#include "platform/settings.h"

namespace Pellora::platform {
namespace {
constexpr const char* kResourceRoot = "/org/pellora/Pellora/";
constexpr const char* kAppxPrefix = "ms-appx:///";
constexpr const char* kAppxWebPrefix = "ms-appx-web:///";

GFile* localFile(const std::string& name) {
  return g_file_new_for_path((LocalFolder::path() + "/" + name).c_str());
}

struct PendingSave {
  std::string bytes;
  std::function<void(bool)> done;
};
struct SaveQueue {
  std::deque<PendingSave> pending;
  bool running = false;
};
// Saves per file name, run one after the other in the order they were started.
std::map<std::string, SaveQueue>& saveQueues() {
  static std::map<std::string, SaveQueue> queues;
  return queues;
}

FireAndForget runSaves(std::string name) {
  auto& queue = saveQueues()[name].pending;
  while (!queue.empty()) {
    // An empty GBytes from g_bytes_new has no data pointer, which the replace refuses.
    const std::string& content = queue.front().bytes;
    GBytes* bytes = content.empty() ? g_bytes_new_static("", 0)
                                    : g_bytes_new(content.data(), content.size());
    GFile* file = localFile(name);
    auto result = co_await GAsync([&](GAsyncReadyCallback cb, gpointer data) {
      g_file_replace_contents_bytes_async(file, bytes, nullptr, FALSE, G_FILE_CREATE_PRIVATE,
                                          nullptr, cb, data);
    });
    GError* error = nullptr;
    const bool ok = g_file_replace_contents_finish(file, result.get(), nullptr, &error);
    if (!ok) {
      writeDebugLine("save of " + name + " failed: " + error->message);
      g_error_free(error);
    }
    g_object_unref(file);
    g_bytes_unref(bytes);
    auto done = std::move(queue.front().done);
    queue.pop_front();
    if (done) done(ok);
  }
  saveQueues()[name].running = false;
}
}  // namespace

std::string LocalFolder::path() { return localFolderPath(); }

Task<bool> LocalFolder::TryGetItemAsync(std::string name) {
  GFile* file = localFile(name);
  auto result = co_await GAsync([&](GAsyncReadyCallback cb, gpointer data) {
    g_file_query_info_async(file, G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE,
                            G_PRIORITY_DEFAULT, nullptr, cb, data);
  });
  GError* error = nullptr;
  GFileInfo* info = g_file_query_info_finish(file, result.get(), &error);
  g_object_unref(file);
  if (info) {
    g_object_unref(info);
    co_return true;
  }
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) {
    g_error_free(error);
    co_return false;
  }
  throw GErrorException(error);
}

Task<std::string> LocalFolder::ReadBytesAsync(std::string name) {
  GFile* file = localFile(name);
  auto result = co_await GAsync([&](GAsyncReadyCallback cb, gpointer data) {
    g_file_load_contents_async(file, nullptr, cb, data);
  });
  GError* error = nullptr;
  char* contents = nullptr;
  gsize length = 0;
  const bool ok = g_file_load_contents_finish(file, result.get(), &contents, &length, nullptr, &error);
  g_object_unref(file);
  if (!ok) throw GErrorException(error);
  std::string bytes(contents, length);
  g_free(contents);
  co_return bytes;
}

void LocalFolder::ReplaceAsync(std::string name, std::string bytes, std::function<void(bool)> done) {
  auto& queue = saveQueues()[name];
  queue.pending.push_back({std::move(bytes), std::move(done)});
  if (!queue.running) {
    queue.running = true;
    runSaves(name);
  }
}

std::string packagedResourcePath(const std::string& uri) {
  std::string rest;
  if (uri.rfind(kAppxPrefix, 0) == 0) {
    rest = uri.substr(std::char_traits<char>::length(kAppxPrefix));
  } else if (uri.rfind(kAppxWebPrefix, 0) == 0) {
    rest = uri.substr(std::char_traits<char>::length(kAppxWebPrefix));
  } else {
    return {};
  }
  // No way out of the package folder.
  if (rest.empty() || rest.find("..") != std::string::npos) return {};
  return kResourceRoot + rest;
}

Task<std::string> readPackagedTextAsync(std::string uri) {
  const std::string path = packagedResourcePath(uri);
  if (path.empty()) throw std::invalid_argument("not a packaged file: " + uri);
  GError* error = nullptr;
  GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
  if (!bytes) throw GErrorException(error);
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data, size);
  g_bytes_unref(bytes);
  co_return text;
}

}  // namespace Pellora::platform
