/*
 * Gives the pages settings, local text files and a message box. Files are read as bytes and go
 * through textOf, which picks the decoding from the leading bytes and returns UTF-8; saves hand
 * the text to LocalFolder as it is. An empty setting counts as missing, and currentForumHost uses
 * the same lookup.
 */
#include "shell/global.h"

#include <glib.h>

#include "platform/dialog.h"
#include "platform/settings.h"
#include "platform/storage.h"
#include "reader/pure/forum_host.h"
#include "shell/App.h"

namespace Pellora {
namespace {

// UTF-16 units in the given byte order to UTF-8; a lone surrogate or an odd last byte reads as
// U+FFFD, as a text reader does, so one flaw never makes the whole file unreadable.
std::string fromUtf16(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  // Needs i + 1 inside the text. The bytes 41 00 read as little endian give hi 0x00 and lo 0x41,
  // so 0x0041.
  auto unitAt = [&](size_t i) -> uint16_t {
    const auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
    const auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
    return static_cast<uint16_t>(hi << 8 | lo);
  };
  auto append = [&](gunichar c) {
    // g_unichar_to_utf8 writes at most six bytes and no terminator, so the returned length is what
    // counts.
    char buffer[6];
    out.append(buffer, static_cast<size_t>(g_unichar_to_utf8(c, buffer)));
  };
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const uint16_t unit = unitAt(i);
    // A pair needs two whole units, hence i + 3; a high surrogate at the end falls through to
    // U+FFFD.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const uint16_t next = unitAt(i + 2);
      if (next >= 0xDC00 && next < 0xE000) {
        // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of two skips the
        // second unit.
        append(0x10000 + ((static_cast<gunichar>(unit) - 0xD800) << 10) + (next - 0xDC00));
        i += 2;
        continue;
      }
    }
    append(unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
  }
  if (i < bytes.size()) append(0xFFFD);
  return out;
}

}  // namespace

std::string global::textOf(std::string bytes) {
  const std::string_view view(bytes);
  // The bytes FF and FE never occur in UTF-8, so testing for these marks first cannot misread a
  // UTF-8 file.
  if (view.substr(0, 2) == "\xFF\xFE") return fromUtf16(view.substr(2), false);
  if (view.substr(0, 2) == "\xFE\xFF") return fromUtf16(view.substr(2), true);
  const size_t skip = view.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  // Validation with a length also fails on a zero byte, so such text takes the repair below.
  if (g_utf8_validate_len(bytes.data() + skip, bytes.size() - skip, nullptr))
    return skip ? bytes.substr(skip) : bytes;
  // Invalid bytes read as U+FFFD, as a text reader does.
  gchar* valid = g_utf8_make_valid(bytes.data() + skip, static_cast<gssize>(bytes.size() - skip));
  std::string out(valid);
  g_free(valid);
  return out;
}

std::optional<std::string> global::getSetting(const std::string& key) {
  auto value = platform::LocalSettings::current().lookup(key);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::string global::currentForumHost() {
  // The qualifier reaches the free function; the bare name would find this member instead.
  return Pellora::currentForumHost(getSetting, App::current().buildSettings().defaultForumHost);
}

// The name is taken by value because the coroutine still needs it after its first suspension.
platform::Task<std::string> global::readFile(std::string filename) {
  const bool exists = co_await platform::LocalFolder::TryGetItemAsync(filename);
  if (!exists) co_return std::string();
  std::string bytes = co_await platform::LocalFolder::ReadBytesAsync(filename);
  co_return textOf(std::move(bytes));
}

platform::Completion<platform::SaveResult> global::saveFile(std::string filename,
                                                            std::string content) {
  return platform::LocalFolder::ReplaceAsync(std::move(filename), std::move(content));
}

platform::Completion<platform::SaveResult> global::editFile(
    std::string filename, std::function<std::string(std::string)> change) {
  return platform::LocalFolder::EditAsync(
      std::move(filename), [change = std::move(change)](std::optional<std::string> bytes) {
        // A missing file reaches the change as "". The bytes do not pass through textOf, so a
        // byte-order mark would still be in them.
        return change(bytes.value_or(""));
      });
}

platform::Task<void> global::showWithOk(std::string text) {
  platform::MessageDialog dialog(std::move(text));
  dialog.commands.push_back({"确定", 0});
  const std::optional<platform::UICommand> chosen = co_await dialog.ShowAsync();
  (void)chosen;
}

}  // namespace Pellora
