#include "platform/settings.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <deque>

#include "platform/debug.h"
#include "platform/owned.h"
#include "platform/pure/text.h"
#include "platform/pure/utf8.h"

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

std::string configFolderPath() {
  return xdgFolder("XDG_CONFIG_HOME", ".config") + "/pellora";
}

std::string localFolderPath() {
  std::string path = xdgFolder("XDG_DATA_HOME", ".local/share") + "/pellora";
  g_mkdir_with_parents(path.c_str(), 0700);
  return path;
}

LocalSettings& LocalSettings::current() {
  static LocalSettings settings(configFolderPath() + "/settings.ini");
  return settings;
}

struct LocalSettings::State {
  struct Change {
    std::string key, value;
    Completion<SaveResult> saved;
  };
  std::string path;
  // What the pages see: the file plus the changes not yet written.
  Owned<GKeyFile> file = own(g_key_file_new());
  std::string written;         // the text the file holds
  std::deque<Change> pending;  // stored, not yet part of a write
  bool writing = false;

  void set(const std::string& key, const std::string& value) {
    // The key file escapes line breaks, backslashes and edge blanks, so any text comes back as
    // stored. It takes a C string: a NUL would cut the value there.
    g_key_file_set_string(file.get(), kGroup, key.c_str(), withoutNul(value).c_str());
  }
  std::string text() const {
    Owned<char> data = own(g_key_file_to_data(file.get(), nullptr, nullptr));
    return data ? data.get() : "";
  }
  // Back to what the file holds, with the changes that are still to be written.
  void revert() {
    file = own(g_key_file_new());
    g_key_file_load_from_data(file.get(), written.data(), written.size(), G_KEY_FILE_KEEP_COMMENTS,
                              nullptr);
    for (const auto& change : pending) set(change.key, change.value);
  }
  void load();
};

namespace {

// The value of the file's last "password" line, as written, whatever else in the file is broken.
std::optional<std::string> passwordLine(std::string_view text) {
  std::optional<std::string> found;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    auto skipBlanks = [&line] {
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    };
    skipBlanks();
    if (line.substr(0, 8) != "password") continue;
    line.remove_prefix(8);
    skipBlanks();
    if (line.empty() || line.front() != '=') continue;
    line.remove_prefix(1);
    skipBlanks();
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
      line.remove_suffix(1);
    found = std::string(line);
  }
  return found;
}

}  // namespace

void LocalSettings::State::load() {
  Owned<char> data;
  gsize size = 0;
  Owned<GError> error;
  if (!g_file_get_contents(path.c_str(), out(data), &size, out(error))) {
    if (!g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT))
      writeDebugLine("settings: cannot read " + path + ": " + error->message);
    return;
  }
  const std::string bytes(data.get(), size);
  // Editors may put a byte-order mark before the first group.
  const size_t skip = bytes.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0;
  if (g_key_file_load_from_data(file.get(), bytes.data() + skip, bytes.size() - skip,
                                G_KEY_FILE_KEEP_COMMENTS, out(error))) {
    written = text();
    return;
  }
  // A damaged file must not stop the start: keep it aside for inspection and begin empty, but
  // keep its lock, so that a damaged file never opens a locked app.
  const std::string reason = error->message;
  file = own(g_key_file_new());
  const std::optional<std::string> password = passwordLine(bytes);
  if (password) g_key_file_set_value(file.get(), kGroup, "password", password->c_str());
  written = text();
  const std::string aside = path + ".broken";
  Owned<GError> failure;
  bool ok = replaceFileDurably(aside, bytes, out(failure));
  // The damaged file goes only once its copy is aside; a lock it holds goes with the new file.
  if (ok)
    ok = password ? replaceFileDurably(path, written, out(failure)) : g_unlink(path.c_str()) == 0;
  std::string outcome = ok ? "moved to " + aside : "could not move it aside";
  if (failure) outcome += std::string(" (") + failure->message + ")";
  writeDebugLine("settings: cannot read " + path + " (" + reason + "); " + outcome +
                 (password ? ", keeping its password" : "") + ", starting with empty settings");
}

LocalSettings::LocalSettings(std::string path) : state_(std::make_shared<State>()) {
  state_->path = std::move(path);
  state_->load();
}

LocalSettings::~LocalSettings() = default;

const std::string& LocalSettings::path() const {
  return state_->path;
}

std::optional<std::string> LocalSettings::lookup(const std::string& key) const {
  Owned<GError> error;
  Owned<char> value =
      own(g_key_file_get_string(state_->file.get(), kGroup, key.c_str(), out(error)));
  if (!value && g_error_matches(error.get(), G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_UNKNOWN_ENCODING)) {
    // Still a value: a damaged lock must stay a lock.
    Owned<char> raw = own(g_key_file_get_value(state_->file.get(), kGroup, key.c_str(), nullptr));
    if (raw) return replaceInvalidUtf8(raw.get());
  }
  if (!value) return std::nullopt;
  return std::string(value.get());
}

Completion<SaveResult> LocalSettings::insert(const std::string& key, const std::string& value) {
  state_->set(key, value);
  state_->pending.push_back({key, value, {}});
  Completion<SaveResult> saved = state_->pending.back().saved;
  if (!state_->writing) {
    state_->writing = true;
    writeFile(state_);
  }
  return saved;
}

// Writes what the pages see; the changes stored meanwhile go into the next write.
FireAndForget LocalSettings::writeFile(std::shared_ptr<State> state) {
  while (!state->pending.empty()) {
    std::deque<State::Change> batch;
    batch.swap(state->pending);
    std::string text = state->text();
    SaveResult result = co_await saveFileAsync(state->path, text);
    if (result.ok()) {
      state->written = std::move(text);
    } else {
      state->revert();
    }
    for (auto& change : batch) change.saved.set(result);
  }
  state->writing = false;
}

}  // namespace Pellora::platform
