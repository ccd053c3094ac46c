// The application's local settings: a persistent map of text values, each write stored at once.
#pragma once

#include <glib.h>

#include <optional>
#include <string>

namespace Pellora::platform {

class LocalSettings {
 public:
  // The application's own store at $XDG_CONFIG_HOME/pellora/settings.ini.
  static LocalSettings& current();
  explicit LocalSettings(std::string path);
  ~LocalSettings();
  LocalSettings(const LocalSettings&) = delete;
  LocalSettings& operator=(const LocalSettings&) = delete;

  // The stored text, or nothing for a key that was never stored.
  std::optional<std::string> lookup(const std::string& key) const;
  // Stores (or replaces) the value and writes the file atomically.
  void insert(const std::string& key, const std::string& value);
  const std::string& path() const { return path_; }

 private:
  void load();
  std::string path_;
  GKeyFile* file_;
};

// Folders of the application, read from the XDG variables.
std::string configFolderPath();  // $XDG_CONFIG_HOME/pellora
std::string localFolderPath();   // $XDG_DATA_HOME/pellora, created with mode 0700

}  // namespace Pellora::platform
