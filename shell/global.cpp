#include "shell/global.h"

#include <glib.h>

#include "platform/settings.h"
#include "platform/storage.h"

namespace Pellora {

std::optional<std::string> global::getSetting(const std::string& key) {
  auto value = platform::LocalSettings::current().lookup(key);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::string global::decodeText(std::string bytes) {
  auto starts = [&](std::string_view mark) { return bytes.compare(0, mark.size(), mark) == 0; };
  const char* from = nullptr;
  size_t skip = 0;
  if (starts("\xEF\xBB\xBF")) {
    skip = 3;
  } else if (starts("\xFF\xFE")) {
    from = "UTF-16LE";
    skip = 2;
  } else if (starts("\xFE\xFF")) {
    from = "UTF-16BE";
    skip = 2;
  }
  if (from) {
    gsize written = 0;
    GError* error = nullptr;
    gchar* text = g_convert_with_fallback(bytes.data() + skip, bytes.size() - skip, "UTF-8", from,
                                          "\xEF\xBF\xBD", nullptr, &written, &error);
    if (!text) throw platform::GErrorException(error);
    std::string out(text, written);
    g_free(text);
    return out;
  }
  if (g_utf8_validate_len(bytes.data() + skip, bytes.size() - skip, nullptr))
    return skip ? bytes.substr(skip) : bytes;
  // Invalid bytes read as U+FFFD, as a text reader does.
  gchar* valid = g_utf8_make_valid(bytes.data() + skip, static_cast<gssize>(bytes.size() - skip));
  std::string out(valid);
  g_free(valid);
  return out;
}

platform::Task<std::string> global::readFile(std::string filename) {
  const bool exists = co_await platform::LocalFolder::TryGetItemAsync(filename);
  if (!exists) co_return std::string();
  std::string bytes = co_await platform::LocalFolder::ReadBytesAsync(filename);
  co_return decodeText(std::move(bytes));
}

void global::saveFile(std::string filename, std::string content) {
  platform::LocalFolder::ReplaceAsync(std::move(filename), std::move(content));
}

}  // namespace Pellora
