// Helpers shared by every page: the settings and the local text files.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/storage.h"
#include "platform/task.h"

namespace Pellora {

class global {
 public:
  // The setting's text, or nothing when it is missing or empty.
  static std::optional<std::string> getSetting(const std::string& key);
  // The forum host to use now, from the settings and the build's default; worked out afresh at
  // every call.
  static std::string currentForumHost();
  // The page that opens a thread: the rewriting one while "disPic" is on, else the plain one.
  static const char* threadPage();
  // The whole text of a file in the local folder, "" when there is none. A byte-order mark
  // selects UTF-8, UTF-16 LE or UTF-16 BE and is dropped; otherwise the text is UTF-8.
  static platform::Task<std::string> readFile(std::string filename);
  // Replaces the file with the UTF-8 text; the result says when it is on disk.
  static platform::Completion<platform::SaveResult> saveFile(std::string filename,
                                                             std::string content);
  // Replaces the file with what `change` makes of its bytes ("" when there is none), with no
  // other save of the file between the read and the write.
  static platform::Completion<platform::SaveResult> editFile(
      std::string filename, std::function<std::string(std::string bytes)> change);

  // Said, followed by the error's message, when a setting did not reach the disk.
  static constexpr const char* kSettingNotSavedText = "保存设置失败：";
  // Shows the text in a dialog with the one command "确定" and completes when it is closed.
  static platform::Task<void> showWithOk(std::string text);
};

}  // namespace Pellora
