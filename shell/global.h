// Helpers shared by every page: the settings and the local text files.
#pragma once

#include <optional>
#include <string>

#include "platform/task.h"

namespace Pellora {

class global {
 public:
  // The setting's text, or nothing when it is missing or empty.
  static std::optional<std::string> getSetting(const std::string& key);
  // The forum host to use now, from the settings and the build's default; worked out afresh at
  // every call.
  static std::string currentForumHost();
  // The whole text of a file in the local folder, "" when there is none. A byte-order mark
  // selects UTF-8, UTF-16 LE or UTF-16 BE and is dropped; otherwise the text is UTF-8.
  static platform::Task<std::string> readFile(std::string filename);
  // Replaces the file with the UTF-8 text; started, never awaited.
  static void saveFile(std::string filename, std::string content);
};

}  // namespace Pellora
