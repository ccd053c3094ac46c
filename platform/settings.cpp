#include "platform/settings.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

#include "platform/debug.h"
#include "platform/pure/text.h"

namespace Pellora::platform {
namespace {
constexpr const char* kGroup = "settings";

std::string xdgFolder(const char* variable, const char* fallbackBelowHome) {
  const char* value = g_getenv(variable);
  if (value && g_path_is_absolute(value)) return value;
  const char* home = g_getenv("HOME");
  return std::string(home ? home : g_get_home_dir()) + "/" + fallbackBelowHome;
}
}  // namespace

std::string configFolderPath() { return xdgFolder("XDG_CONFIG_HOME", ".config") + "/pellora"; }

std::string localFolderPath() {
  std::string path = xdgFolder("XDG_DATA_HOME", ".local/share") + "/pellora";
  g_mkdir_with_parents(path.c_str(), 0700);
  return path;
}

LocalSettings& LocalSettings::current() {
  static LocalSettings settings(configFolderPath() + "/settings.ini");
  return settings;
}

LocalSettings::LocalSettings(std::string path) : path_(std::move(path)), file_(g_key_file_new()) {
  load();
}

LocalSettings::~LocalSettings() { g_key_file_free(file_); }

void LocalSettings::load() {
  GError* error = nullptr;
  if (g_key_file_load_from_file(file_, path_.c_str(), G_KEY_FILE_KEEP_COMMENTS, &error)) return;
  const bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
  if (!missing) {
    // A damaged file must not stop the start: keep it aside for inspection and begin empty.
    const std::string aside = path_ + ".broken";
    const bool moved = g_rename(path_.c_str(), aside.c_str()) == 0;
    writeDebugLine("settings: cannot read " + path_ + " (" + error->message + "); " +
                   (moved ? "moved to " + aside : std::string("could not move it aside")) +
                   ", starting with empty settings");
    g_key_file_free(file_);
    file_ = g_key_file_new();
  }
  g_error_free(error);
}

std::optional<std::string> LocalSettings::lookup(const std::string& key) const {
  gchar* value = g_key_file_get_string(file_, kGroup, key.c_str(), nullptr);
  if (!value) return std::nullopt;
  std::string text(value);
  g_free(value);
  return text;
}

void LocalSettings::insert(const std::string& key, const std::string& value) {
  // The key file escapes line breaks, backslashes and edge blanks, so any text comes back as stored.
  // It takes a C string: a NUL would cut the value there.
  g_key_file_set_string(file_, kGroup, key.c_str(), withoutNul(value).c_str());
  gchar* dir = g_path_get_dirname(path_.c_str());
  g_mkdir_with_parents(dir, 0700);
  g_free(dir);
  GError* error = nullptr;
  if (!g_key_file_save_to_file(file_, path_.c_str(), &error)) {
    writeDebugLine("settings: cannot write " + path_ + ": " + error->message);
    g_error_free(error);
  }
}

}  // namespace Pellora::platform
