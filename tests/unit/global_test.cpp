// The settings store and the local text files.
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "platform/debug.h"
#include "platform/settings.h"
#include "platform/storage.h"
#include "shell/global.h"
#include "tests/unit/support/main_loop.h"

using namespace Pellora;
using Pellora::testing::pumpUntil;
using Pellora::testing::runTask;

namespace {

// Every test program gets a fresh home; the folders are read from the environment.
struct FreshHome : ::testing::Environment {
  void SetUp() override {
    char tmpl[] = "/tmp/pellora-unit-XXXXXX";
    const std::string home = g_mkdtemp(tmpl);
    g_setenv("HOME", home.c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), TRUE);
    g_setenv("XDG_DATA_HOME", (home + "/data").c_str(), TRUE);
  }
};
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new FreshHome);

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string localPath(const std::string& name) { return platform::LocalFolder::path() + "/" + name; }

void saveAndWait(const std::string& name, const std::string& content) {
  bool done = false;
  platform::LocalFolder::ReplaceAsync(name, content, [&](bool) { done = true; });
  ASSERT_TRUE(pumpUntil([&] { return done; }));
}

TEST(Settings, SwitchValuesAndMissingKeys) {
  auto& settings = platform::LocalSettings::current();
  settings.insert("off", "");
  settings.insert("on", "1");
  EXPECT_EQ(global::getSetting("never"), std::nullopt);
  EXPECT_EQ(global::getSetting("off"), std::nullopt);
  EXPECT_EQ(global::getSetting("on"), "1");
  EXPECT_EQ(settings.lookup("off"), "");  // turned off, not removed
}

TEST(Settings, TextsSurviveARestart) {
  const std::string path = platform::configFolderPath() + "/restart.ini";
  const std::vector<std::pair<std::string, std::string>> values = {
      {"newHtml", "<p>官方：<b>a.example|http://a.example/</b></p>\n<p>第二行</p>"},
      {"spaces", "  leading and trailing  "},
      {"backslash", "C:\\path\\n not a newline"},
      {"semicolons", "a;b;c"},
  };
  {
    platform::LocalSettings settings(path);
    for (auto& [k, v] : values) settings.insert(k, v);
  }
  platform::LocalSettings reread(path);
  for (auto& [k, v] : values) EXPECT_EQ(reread.lookup(k), v) << k;
}

TEST(Settings, ABrokenFileIsMovedAsideAndTheStoreStartsEmpty) {
  const std::string path = platform::configFolderPath() + "/broken.ini";
  g_mkdir_with_parents(platform::configFolderPath().c_str(), 0700);
  writeBytes(path, "this is [not a key file\n\xff\xfe garbage");
  std::vector<std::string> lines;
  platform::setDebugLineObserver([&](std::string_view l) { lines.emplace_back(l); });
  platform::LocalSettings settings(path);
  platform::setDebugLineObserver({});
  EXPECT_EQ(settings.lookup("anything"), std::nullopt);
  EXPECT_EQ(fileBytes(path + ".broken"), "this is [not a key file\n\xff\xfe garbage");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("broken.ini.broken"), std::string::npos);
  settings.insert("k", "v");
  EXPECT_EQ(platform::LocalSettings(path).lookup("k"), "v");
}

TEST(Files, ReadingWhatIsThere) {
  struct Case {
    const char* what;
    std::optional<std::string> bytes;  // none: no file at all
    std::string text;
  };
  const std::vector<Case> cases = {
      {"no file", std::nullopt, ""},
      {"empty file", "", ""},
      {"UTF-8 with CR LF", "一\r\n二\r\n", "一\r\n二\r\n"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF收藏", "收藏"},
      {"UTF-16 LE byte-order mark", std::string("\xFF\xFE\x36\x65\x0D\x00\x0A\x00", 8), "收\r\n"},
      {"UTF-16 BE byte-order mark", std::string("\xFE\xFF\x65\x36", 4), "收"},
      {"UTF-16 surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
      {"UTF-16 lone surrogate and odd last byte", std::string("\xFF\xFE\x00\xD8\x41\x00\x42", 7),
       "\xEF\xBF\xBD" "A" "\xEF\xBF\xBD"},
      {"invalid UTF-8", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "read" + std::to_string(n++) + ".txt";
    if (c.bytes) writeBytes(localPath(name), *c.bytes);
    EXPECT_EQ(runTask(global::readFile(name)), c.text) << c.what;
  }
}

TEST(Files, AReadFailureReachesTheCaller) {
  g_mkdir_with_parents(localPath("adir").c_str(), 0700);
  EXPECT_THROW(runTask(global::readFile("adir")), std::exception);
}

TEST(Files, SavingReplacesTheWholeFile) {
  struct Case {
    const char* what;
    std::optional<std::string> before;
    std::string saved;
  };
  const std::vector<Case> cases = {
      {"new file", std::nullopt, "1<QX;Fav>http://***/read.php?tid=1<QX;Fav>标题\r\n"},
      {"empty over existing", "old content", ""},
      {"short over longer", "a much longer old content", "short"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "save" + std::to_string(n++) + ".txt";
    if (c.before) writeBytes(localPath(name), *c.before);
    global::saveFile(name, c.saved);
    EXPECT_TRUE(pumpUntil([&] {
      return g_file_test(localPath(name).c_str(), G_FILE_TEST_EXISTS) &&
             fileBytes(localPath(name)) == c.saved;  // no byte-order mark either
    })) << c.what;
    EXPECT_EQ(runTask(global::readFile(name)), c.saved) << c.what;
  }
}

TEST(Files, SavesOfOneFileTakeEffectInTheOrderStarted) {
  std::vector<int> ended;
  for (int i = 0; i < 20; ++i) {
    const std::string content(static_cast<size_t>(20 - i) * 1000, static_cast<char>('a' + i));
    platform::LocalFolder::ReplaceAsync("ordered.txt", content, [&, i](bool) { ended.push_back(i); });
  }
  ASSERT_TRUE(pumpUntil([&] { return ended.size() == 20; }));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(ended[i], i);
  EXPECT_EQ(fileBytes(localPath("ordered.txt")), std::string(1000, 't'));
}

TEST(Files, AFailedSaveIsReportedAndKeepsThePreviousFile) {
  saveAndWait("kept.txt", "previous");
  // A file-size limit below the new content makes the write of the replacement fail.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit tiny = old;
  tiny.rlim_cur = 4;
  signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  std::vector<std::string> lines;
  platform::setDebugLineObserver([&](std::string_view l) { lines.emplace_back(l); });
  bool ok = true, done = false;
  platform::LocalFolder::ReplaceAsync("kept.txt", "a much longer content", [&](bool r) {
    ok = r;
    done = true;
  });
  const bool ended = pumpUntil([&] { return done; });
  setrlimit(RLIMIT_FSIZE, &old);
  platform::setDebugLineObserver({});
  ASSERT_TRUE(ended);
  EXPECT_FALSE(ok);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(fileBytes(localPath("kept.txt")), "previous");
}

// The child side of the kill test, run before any test when the program is started as the
// child: saves two contents in turn until it is killed, and says on the inherited pipe when its
// first save has ended.
const bool kSaveLoopChild = [] {
  const char* name = g_getenv("PELLORA_SAVE_LOOP");
  if (!name) return false;
  const int ready = std::atoi(g_getenv("PELLORA_SAVE_READY_FD"));
  static const std::string a(300000, 'A'), b = std::string(200000, 'B') + "end";
  static int round = 0;
  static std::function<void()> next = [name, ready] {
    platform::LocalFolder::ReplaceAsync(name, (round++ % 2) ? b : a, [ready](bool) {
      if (round == 1) (void)!write(ready, "r", 1);
      next();
    });
  };
  next();
  pumpUntil([] { return false; }, 60000);
  _exit(0);
}();

TEST(Files, AKilledSaveLeavesOneWholeContent) {
  const std::string name = "killed.txt";
  const std::string a(300000, 'A'), b = std::string(200000, 'B') + "end";
  std::mt19937 random(12345);
  for (int i = 0; i < 25; ++i) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeFds[0]);
      g_setenv("PELLORA_SAVE_LOOP", name.c_str(), TRUE);
      g_setenv("PELLORA_SAVE_READY_FD", std::to_string(pipeFds[1]).c_str(), TRUE);
      execl("/proc/self/exe", "global_test", nullptr);
      _exit(127);
    }
    close(pipeFds[1]);
    // Once the child saves in a loop, kill it at a random moment: the point is to land inside
    // a save.
    pollfd ready{pipeFds[0], POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 30000), 1) << "round " << i << ": the child never saved";
    close(pipeFds[0]);
    usleep(random() % 40000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string bytes = fileBytes(localPath(name));
    EXPECT_TRUE(bytes == a || bytes == b) << "round " << i << ": " << bytes.size() << " bytes";
  }
}

}  // namespace
