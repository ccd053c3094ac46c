// The application's local settings: a persistent map of text values, each write stored at once.
#pragma once

#include <glib.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/storage.h"

namespace Pellora::platform {

class LocalSettings {
 public:
  // The application's own store at $XDG_CONFIG_HOME/pellora/settings.ini.
  static LocalSettings& current();
  explicit LocalSettings(std::string path);
  ~LocalSettings();
  LocalSettings(const LocalSettings&) = delete;
  LocalSettings& operator=(const LocalSettings&) = delete;

  // The stored text, or nothing for a key that was never stored. A value that is not UTF-8
  // reads with U+FFFD in place of its bad bytes.
  std::optional<std::string> lookup(const std::string& key) const;
  // Stores (or replaces) the value at once and starts writing the file; the result says when it
  // is on disk. When the write fails, the store goes back to what the file holds.
  Completion<SaveResult> insert(const std::string& key, const std::string& value);
  const std::string& path() const;

 private:
  struct State;
  static FireAndForget writeFile(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// Folders of the application, read from the XDG variables.
std::string configFolderPath();  // $XDG_CONFIG_HOME/pellora
std::string localFolderPath();   // $XDG_DATA_HOME/pellora, created with mode 0700

}  // namespace Pellora::platform
