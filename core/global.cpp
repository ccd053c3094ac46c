/*
 * Connects the pages to the platform's settings, local folder and dialogs, and keeps no state of
 * its own. An empty setting counts as missing here, so callers test only for presence. readFile
 * decodes a file's bytes to text, while editFile hands its callback the raw bytes, which the
 * callback must decode itself if it needs text.
 */
#include "core/global.h"

#include "core/build_settings.h"
#include "core/pure/forum_host.h"
#include "core/pure/page_names.h"
#include "core/pure/setting_keys.h"
#include "platform/dialog.h"
#include "platform/pure/utf8.h"
#include "platform/settings.h"
#include "platform/storage.h"

namespace Pellora {

std::optional<std::string> global::getSetting(const std::string& key) {
  auto value = platform::LocalSettings::current().lookup(key);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::string global::currentForumHost() {
  return Pellora::currentForumHost(getSetting, buildSettings().defaultForumHost);
}

const char* global::threadPage() {
  // Only presence counts: a stored "0" selects the rewriting page just as "1" does.
  return getSetting(settingKeys::kDisPic) ? pages::kOpenHtml : pages::kOpenThread;
}

platform::Task<std::string> global::readFile(std::string filename) {
  const bool exists = co_await platform::LocalFolder::TryGetItemAsync(filename);
  // A missing file and an empty one look alike to the caller; one that must tell them apart checks
  // for existence first, as RecordingViewModel does.
  if (!exists) co_return std::string();
  std::string bytes = co_await platform::LocalFolder::ReadBytesAsync(filename);
  co_return platform::fileText(bytes);
}

platform::Completion<platform::SaveResult> global::saveFile(std::string filename,
                                                            std::string content) {
  return platform::LocalFolder::ReplaceAsync(std::move(filename), std::move(content));
}

platform::Completion<platform::SaveResult> global::editFile(
    std::string filename, std::function<std::string(std::string)> change) {
  return platform::LocalFolder::EditAsync(
      std::move(filename), [change = std::move(change)](std::optional<std::string> bytes) {
        return change(bytes.value_or(""));
      });
}

platform::Task<void> global::showWithOk(std::string text) {
  platform::MessageDialog dialog(std::move(text));
  dialog.commands.push_back({"确定", 0});
  co_await dialog.ShowAsync();
}

}  // namespace Pellora
