// New files in the saved-pictures folder: unique names, exact bytes, refused names.
#include "platform/pictures.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/main_loop.h"

using namespace Pellora::platform;
using Pellora::testing::runTask;

namespace {

// A home of the program's own, so nothing lands in the real pictures folder.
struct FreshHome : ::testing::Environment {
  void SetUp() override {
    char tmpl[] = "/tmp/pellora-pictures-XXXXXX";
    home = g_mkdtemp(tmpl);
    g_setenv("HOME", home.c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), TRUE);
  }
  void TearDown() override { std::filesystem::remove_all(home); }
  std::string home;
};
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new FreshHome);

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string saved(const std::string& folder, const std::string& name, const std::string& bytes) {
  auto file = runTask(SavedPictures::CreateFileAsync(folder, name));
  const std::string path = file->path();
  runTask([](std::unique_ptr<NewFile> f, std::string b) -> Task<bool> {
    co_await f->WriteBytesAsync(std::move(b));
    co_return true;
  }(std::move(file), bytes));
  return path;
}

TEST(SavedPictures, TheFolderIsPicturesInTheHomeWhenNoneIsConfigured) {
  EXPECT_EQ(SavedPictures::Path(), std::string(g_get_home_dir()) + "/Pictures");
}

TEST(SavedPictures, TakenNamesGetTheNextNumberAndEveryFileItsBytes) {
  const std::string folder = SavedPictures::Path() + "/unique";  // made when missing
  const std::string bytes("\x89PNG\r\n\x1a\n\0\x01", 10);
  const std::vector<std::string> paths = {
      saved(folder, "1481234567.png", bytes + "1"), saved(folder, "1481234567.png", bytes + "2"),
      saved(folder, "1481234567.png", bytes + "3"), saved(folder, "1481234567", bytes + "4"),
      saved(folder, "1481234567", bytes + "5"),     saved(folder, "a.tar.gz", bytes + "6"),
      saved(folder, "a.tar.gz", bytes + "7")};
  const std::vector<std::string> names = {
      "1481234567.png", "1481234567 (2).png", "1481234567 (3).png", "1481234567",
      "1481234567 (2)", "a.tar.gz",           "a.tar (2).gz"};
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(paths[i], folder + "/" + names[i]);
    EXPECT_EQ(fileBytes(paths[i]), bytes + std::to_string(i + 1)) << names[i];
  }
}

TEST(SavedPictures, NamesThatAreNoPlainFileNameAreRefused) {
  for (const std::string& name : {std::string(""), std::string("."), std::string(".."),
                                  std::string("12/.png"), std::string("12.p\0g", 6)}) {
    EXPECT_THROW(runTask(SavedPictures::CreateFileAsync(SavedPictures::Path(), name)),
                 GErrorException)
        << name;
  }
}

}  // namespace
