// The saved-pictures folder of a test's own home, as the image viewer fills it.
#pragma once

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace Pellora::testing {

inline std::string picturesFolder() {
  return std::string(g_get_home_dir()) + "/Pictures";
}

// Every file there, name -> bytes.
inline std::map<std::string, std::string> savedPictures() {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(picturesFolder(), error)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().filename().string()] = bytes.str();
  }
  return files;
}

}  // namespace Pellora::testing
