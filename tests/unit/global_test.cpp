// The settings store and the local text files.
#include "core/global.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

#include "core/build_settings.h"
#include "core/pure/setting_keys.h"
#include "platform/debug.h"
#include "platform/settings.h"
#include "platform/storage.h"
#include "tests/support/main_loop.h"
#include "tests/support/mounts.h"

using namespace Pellora;
using Pellora::testing::Mounts;
using Pellora::testing::runTask;
using Pellora::testing::waitUntil;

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
// Registered while globals are initialised, so the folders are set before the first test runs.
// gtest owns the object and deletes it.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new FreshHome);

// A file that can't be opened gives an empty string, the same as an empty file, so tests that must
// tell the two apart also check that the file exists.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string localPath(const std::string& name) {
  return platform::LocalFolder::path() + "/" + name;
}

// Pumps until the save has ended; its outcome.
platform::SaveResult outcome(platform::Completion<platform::SaveResult> saved) {
  // The completion goes in as a parameter because a coroutine keeps its parameters in its frame,
  // while captures would be gone with the temporary lambda.
  return runTask(
      [](platform::Completion<platform::SaveResult> c) -> platform::Task<platform::SaveResult> {
        platform::SaveResult got = co_await c;
        co_return got;
      }(std::move(saved)));
}

void saveAndWait(const std::string& name, const std::string& content) {
  EXPECT_TRUE(outcome(platform::LocalFolder::ReplaceAsync(name, content)).ok());
}

// A folder of the test's own in the fresh home.
std::string freshFolder(const std::string& name) {
  const std::string folder = std::string(g_getenv("HOME")) + "/" + name;
  g_mkdir_with_parents(folder.c_str(), 0700);
  return folder;
}

// Names in the folder that only an interrupted save leaves.
std::vector<std::string> tempFiles(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that doesn't exist gives no names; killSaves counts on this for a link target folder
  // it never made.
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  while (const char* name = dir ? g_dir_read_name(dir) : nullptr)
    if (std::string_view(name).find(".pellora-save-") != std::string_view::npos)
      names.emplace_back(name);
  if (dir) g_dir_close(dir);
  return names;
}

TEST(Settings, SwitchValuesAndMissingKeys) {
  auto& settings = platform::LocalSettings::current();
  settings.insert("off", "");
  settings.insert("on", "1");
  // getSetting treats an empty value like a missing key, so a switch is on only when it holds
  // text; lookup still tells the two apart.
  EXPECT_EQ(global::getSetting("never"), std::nullopt);
  EXPECT_EQ(global::getSetting("off"), std::nullopt);
  EXPECT_EQ(global::getSetting("on"), "1");
  EXPECT_EQ(settings.lookup("off"), "");  // turned off, not removed
}

// The build settings come from what the application handed over at its start, not from the
// application object: no App runs in this program.
TEST(Settings, TheForumHostFallsBackToTheBuildSettingsHandedOver) {
  auto& settings = platform::LocalSettings::current();
  useBuildSettings(BuildSettings{"service.example", "forum.example:8080", ""});
  EXPECT_EQ(global::currentForumHost(), "forum.example:8080");
  settings.insert(settingKeys::kPrivateUrl, "private.example");
  EXPECT_EQ(global::currentForumHost(), "private.example");
  // With this switch on, the stored private host is passed over and the build setting counts
  // again.
  settings.insert(settingKeys::kAutoUrlZeph, "1");
  EXPECT_EQ(global::currentForumHost(), "forum.example:8080");
  useBuildSettings(BuildSettings{"service.example", "other.example", ""});
  EXPECT_EQ(global::currentForumHost(), "other.example");
  // The store is shared by the whole program; empty values put both keys back to off for later
  // tests.
  settings.insert(settingKeys::kAutoUrlZeph, "");
  settings.insert(settingKeys::kPrivateUrl, "");
}

TEST(Settings, TextsSurviveARestart) {
  const std::string path = platform::configFolderPath() + "/restart.ini";
  // In a key file a line break ends a value, leading blanks are skipped, a backslash starts an
  // escape and a semicolon separates list items. The backslash followed by n must come back as
  // those two characters.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"newHtml", "<p>官方：<b>a.example|http://a.example/</b></p>\n<p>第二行</p>"},
      {"spaces", "  leading and trailing  "},
      {"backslash", "C:\\path\\n not a newline"},
      {"semicolons", "a;b;c"},
  };
  {
    platform::LocalSettings settings(path);
    for (auto& [k, v] : values) {
      auto saved = settings.insert(k, v);
      if (k == values.back().first) {
        EXPECT_TRUE(outcome(saved).ok());
      }
    }
  }
  platform::LocalSettings reread(path);
  for (auto& [k, v] : values) EXPECT_EQ(reread.lookup(k), v) << k;
}

TEST(Settings, ABrokenFileIsMovedAsideAndOnlyItsLockIsKept) {
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<std::string> password;
  };
  // The second file has a good autoUrl line, but a line without an equals sign makes it broken as
  // a whole: autoUrl is dropped and just the password is carried over, with the blanks around it
  // cut off.
  const std::vector<Case> cases = {
      {"garbage", "this is [not a key file\n\xff\xfe garbage", std::nullopt},
      {"garbage with a lock", "[settings]\nautoUrl=1\n  password = $argon2id$v=19$x \nbroken\n",
       "$argon2id$v=19$x"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path =
        platform::configFolderPath() + "/broken" + std::to_string(n++) + ".ini";
    g_mkdir_with_parents(platform::configFolderPath().c_str(), 0700);
    writeBytes(path, c.bytes);
    std::vector<std::string> lines;
    platform::setDebugLineObserver([&](std::string_view l) { lines.emplace_back(l); });
    {
      platform::LocalSettings settings(path);
      platform::setDebugLineObserver({});
      EXPECT_EQ(settings.lookup("autoUrl"), std::nullopt);
      EXPECT_EQ(settings.lookup("password"), c.password);
      EXPECT_EQ(fileBytes(path + ".broken"), c.bytes);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find(".ini.broken"), std::string::npos);
      // The next start finds the lock again.
      EXPECT_EQ(platform::LocalSettings(path).lookup("password"), c.password);
      EXPECT_TRUE(outcome(settings.insert("k", "v")).ok());
    }
    EXPECT_EQ(platform::LocalSettings(path).lookup("k"), "v");
  }
}

TEST(Settings, AByteOrderMarkOrABadValueStillReads) {
  const std::string path = platform::configFolderPath() + "/marked.ini";
  g_mkdir_with_parents(platform::configFolderPath().c_str(), 0700);
  // The bytes ff and fe can't occur in UTF-8. Each is read as one U+FFFD, which is ef bf bd, so
  // the value ends in two of them.
  writeBytes(path, "\xEF\xBB\xBF[settings]\nautoUrl=1\npassword=$argon2id$\xff\xfe\n");
  platform::LocalSettings settings(path);
  EXPECT_EQ(settings.lookup("autoUrl"), "1");
  // Not UTF-8, yet a value: the lock stays on.
  EXPECT_EQ(settings.lookup("password"), "$argon2id$\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_FALSE(g_file_test((path + ".broken").c_str(), G_FILE_TEST_EXISTS));
}

TEST(Settings, AFailedWriteIsReportedAndTheStoreHoldsWhatTheFileHolds) {
  const std::string folder = freshFolder("ro-settings");
  const std::string path = folder + "/settings.ini";
  platform::LocalSettings settings(path);
  ASSERT_TRUE(outcome(settings.insert("password", "before")).ok());
  Mounts mounts;
  if (!mounts.readOnly(folder)) GTEST_SKIP() << mounts.failure;
  auto first = settings.insert("password", "after");
  auto second = settings.insert("autoUrl", "1");  // stored while the first write runs
  // A new value is visible as soon as insert returns. Once the writes have failed, password goes
  // back to before, and autoUrl, which the file never held, is gone.
  EXPECT_EQ(settings.lookup("password"), "after");
  const platform::SaveResult failed = outcome(first);
  EXPECT_FALSE(failed.ok());
  EXPECT_NE(failed.message().find("Read-only file system"), std::string::npos) << failed.message();
  EXPECT_FALSE(outcome(second).ok());
  EXPECT_EQ(settings.lookup("password"), "before");
  EXPECT_EQ(settings.lookup("autoUrl"), std::nullopt);
  EXPECT_EQ(platform::LocalSettings(path).lookup("password"), "before");
  EXPECT_TRUE(tempFiles(folder).empty());
}

TEST(Files, ReadingWhatIsThere) {
  // A byte-order mark picks the encoding and is dropped, line ends stay as they are, and what
  // can't be decoded becomes U+FFFD. A missing file reads as empty and doesn't throw.
  struct Case {
    const char* what;
    std::optional<std::string> bytes;  // none: no file at all
    std::string text;
  };
  // The UTF-16 inputs contain zero bytes, so they need an explicit length. Literals are split
  // after a hex escape where the next letter is A or b, since the escape would otherwise take it
  // as another digit.
  const std::vector<Case> cases = {
      {"no file", std::nullopt, ""},
      {"empty file", "", ""},
      {"UTF-8 with CR LF", "一\r\n二\r\n", "一\r\n二\r\n"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF收藏", "收藏"},
      {"UTF-16 LE byte-order mark", std::string("\xFF\xFE\x36\x65\x0D\x00\x0A\x00", 8), "收\r\n"},
      {"UTF-16 BE byte-order mark", std::string("\xFE\xFF\x65\x36", 4), "收"},
      {"UTF-16 surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
      {"UTF-16 lone surrogate and odd last byte", std::string("\xFF\xFE\x00\xD8\x41\x00\x42", 7),
       "\xEF\xBF\xBD"
       "A"
       "\xEF\xBF\xBD"},
      {"invalid UTF-8",
       "a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "read" + std::to_string(n++) + ".txt";
    if (c.bytes) writeBytes(localPath(name), *c.bytes);
    // In hex, the surrogate bytes 3d d8 00 de are the units d83d and de00, which give 10000 + 3d *
    // 400 + 200 = 1f600. In the next case d800 has no low half after it, so it is replaced, A is
    // kept and the single last byte is replaced too.
    EXPECT_EQ(runTask(global::readFile(name)), c.text) << c.what;
  }
}

TEST(Files, AReadFailureReachesTheCaller) {
  // A folder is there but can't be read as a file, which unlike a missing file must throw; runTask
  // passes the exception on.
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
    // saveFile is not awaited here, so the file is watched until it holds the new bytes. The
    // existence check matters for the empty content, as fileBytes gives an empty string for a
    // missing file too.
    EXPECT_TRUE(waitUntil([&] {
      return g_file_test(localPath(name).c_str(), G_FILE_TEST_EXISTS) &&
             fileBytes(localPath(name)) == c.saved;  // no byte-order mark either
    })) << c.what;
    EXPECT_EQ(runTask(global::readFile(name)), c.saved) << c.what;
  }
}

TEST(Files, SavesOfOneFileTakeEffectInTheOrderStarted) {
  std::vector<int> ended;
  for (int i = 0; i < 20; ++i) {
    // Each content is shorter than the one before, from 20000 letters a down to 1000 letters t, so
    // saves running side by side would tend to end out of order.
    const std::string content(static_cast<size_t>(20 - i) * 1000, static_cast<char>('a' + i));
    [](platform::Completion<platform::SaveResult> saved, int i,
       std::vector<int>& ended) -> platform::FireAndForget {
      const platform::SaveResult result = co_await saved;
      (void)result;
      ended.push_back(i);
    }(platform::LocalFolder::ReplaceAsync("ordered.txt", content), i, ended);
  }
  ASSERT_TRUE(waitUntil([&] { return ended.size() == 20; }));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(ended[i], i);
  EXPECT_EQ(fileBytes(localPath("ordered.txt")), std::string(1000, 't'));
}

TEST(Files, AReadAndAnEditWaitForTheSavesStartedBefore) {
  saveAndWait("waited.txt", "old");
  const std::string big(2000000, 'n');
  auto saved = platform::LocalFolder::ReplaceAsync("waited.txt", big);
  EXPECT_EQ(runTask(global::readFile("waited.txt")), big);
  // Two edits started at once: the second sees what the first wrote.
  auto append = [](const std::string& line) {
    return global::editFile("waited.txt", [line](std::string bytes) { return bytes + line; });
  };
  auto one = append("1"), two = append("2");
  EXPECT_TRUE(outcome(one).ok());
  EXPECT_TRUE(outcome(two).ok());
  EXPECT_TRUE(outcome(saved).ok());
  // The edit called one is started before two, as declarators are evaluated from left to right, so
  // the file ends in 12 and not 21.
  EXPECT_EQ(fileBytes(localPath("waited.txt")), big + "12");
}

TEST(Files, AFailedSaveIsReportedAndKeepsThePreviousFile) {
  saveAndWait("kept.txt", "previous");
  // A file-size limit below the new content makes the write of the replacement fail.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit tiny = old;
  tiny.rlim_cur = 4;
  // By default SIGXFSZ ends the process. When it is ignored, the write past 4 bytes fails with an
  // error that the save can report.
  signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  std::vector<std::string> lines;
  platform::setDebugLineObserver([&](std::string_view l) { lines.emplace_back(l); });
  const platform::SaveResult result =
      outcome(platform::LocalFolder::ReplaceAsync("kept.txt", "a much longer content"));
  setrlimit(RLIMIT_FSIZE, &old);
  platform::setDebugLineObserver({});
  EXPECT_FALSE(result.ok());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(fileBytes(localPath("kept.txt")), "previous");
  EXPECT_TRUE(tempFiles(platform::LocalFolder::path()).empty());
}

TEST(Files, AFullDiskOrAReadOnlyFolderKeepsThePreviousFile) {
  const std::string previous = "1<QX;Fav>http://***/read.php?tid=1<QX;Fav>标题\r\n";
  for (const bool full : {true, false}) {
    SCOPED_TRACE(full ? "full disk" : "read-only folder, writable file");
    const std::string folder = freshFolder(full ? "full" : "read-only");
    Mounts mounts;
    if (full && !mounts.smallTmpfs(folder, 64 * 1024)) GTEST_SKIP() << mounts.failure;
    const std::string path = folder + "/fav.db";
    // Written after the tmpfs is mounted, as the mount would hide an earlier file, and before the
    // folder is full or read-only, when it could no longer be created.
    writeBytes(path, previous);
    if (full) {
      Mounts::fillUp(folder);
    } else if (!mounts.readOnlyBut(folder, "fav.db")) {
      GTEST_SKIP() << mounts.failure;
    }
    // In the read-only case the file itself could be written in place. The save must fail rather
    // than do that, because an interruption would leave a mix of old and new.
    const platform::SaveResult result = outcome(platform::saveFileAsync(path, previous + previous));
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.message().find(full ? "No space left on device" : "Read-only file system"),
              std::string::npos)
        << result.message();
    EXPECT_EQ(fileBytes(path), previous);
    EXPECT_TRUE(tempFiles(folder).empty());
  }
}

TEST(Files, ASaveThroughASymlinkReplacesTheFileItNames) {
  const std::string folder = freshFolder("linked"), elsewhere = freshFolder("elsewhere");
  const std::string link = folder + "/fav.db", target = elsewhere + "/real.db";
  // A relative link counts from the folder that holds it. real.db doesn't exist yet, so the first
  // save has to create it through a dangling link and the second to replace it.
  ASSERT_EQ(symlink("../elsewhere/real.db", link.c_str()), 0);
  for (const std::string content : {"first save", "a replace"}) {
    EXPECT_TRUE(outcome(platform::saveFileAsync(link, content)).ok());
    EXPECT_TRUE(g_file_test(link.c_str(), G_FILE_TEST_IS_SYMLINK));
    EXPECT_EQ(fileBytes(target), content);
  }
  EXPECT_TRUE(tempFiles(folder).empty());
  EXPECT_TRUE(tempFiles(elsewhere).empty());
}

// The child side of the kill test, run before any test when the program is started as the
// child: saves two contents in turn until it is killed, and says on the inherited pipe when it
// starts its first save ("start") or when that save has ended ("saved").
const std::string kContentA(300000, 'A'), kContentB = std::string(200000, 'B') + "end";
// Runs while globals are initialised, after the two contents above it, and so before main. Without
// PELLORA_SAVE_LOOP it only returns false and the tests run as usual.
const bool kSaveLoopChild = [] {
  const char* path = g_getenv("PELLORA_SAVE_LOOP");
  if (!path) return false;
  const int ready = std::atoi(g_getenv("PELLORA_SAVE_READY_FD"));
  const bool atStart = g_strcmp0(g_getenv("PELLORA_SAVE_READY_AT"), "start") == 0;
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDERR_FILENO);  // a save that cannot succeed says so each time
  static int round = 0;
  static std::function<void()> next = [path, ready, atStart] {
    if (atStart && round == 0) (void)!write(ready, "r", 1);
    // round is raised while the arguments are evaluated: the first call saves A and leaves round
    // at 1, so the byte is sent when that save ends; the second saves B and leaves it at 2, and no
    // later save sends one.
    [](platform::Completion<platform::SaveResult> saved, int ready,
       bool atStart) -> platform::FireAndForget {
      const platform::SaveResult result = co_await saved;
      (void)result;
      if (!atStart && round == 1) (void)!write(ready, "r", 1);
      next();
    }(platform::saveFileAsync(path, (round++ % 2) ? kContentB : kContentA), ready, atStart);
  };
  next();
  // The condition never holds, so this pumps the saves until the time is up, in case the parent
  // doesn't kill the child. _exit then keeps main and its tests from running.
  waitUntil([] { return false; }, 60000);
  _exit(0);
}();

// The three flags also name the folder: a replace through a symlink works in kill-010, so cases
// don't meet each other's files.
struct KillCase {
  const char* what;
  bool firstSave;  // each round starts with no file
  bool linked;     // the file is a symlink into another folder
  bool readOnly;   // the folder read-only, the file writable: no save can succeed
};

// Kills a saving child at a random moment, round after round; every time the file must be
// absent (first save only), the old content, or one whole new content. PELLORA_KILL_ROUNDS sets
// the rounds.
void killSaves(const KillCase& c) {
  const int rounds =
      g_getenv("PELLORA_KILL_ROUNDS") ? std::atoi(g_getenv("PELLORA_KILL_ROUNDS")) : 20;
  const std::string folder = freshFolder(std::string("kill-") + std::to_string(c.firstSave) +
                                         std::to_string(c.linked) + std::to_string(c.readOnly));
  const std::string elsewhere = folder + "-target";
  const std::string path = folder + "/fav.db";
  const std::string target = c.linked ? elsewhere + "/real.db" : path;
  if (c.linked) {
    g_mkdir_with_parents(elsewhere.c_str(), 0700);
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  }
  const std::string old = "old content\r\n";
  Mounts mounts;
  if (c.readOnly) {
    writeBytes(path, old);
    if (!mounts.readOnlyBut(folder, "fav.db")) GTEST_SKIP() << mounts.failure;
  }
  // How long one save takes here: kills are spread over twice that after the child's signal.
  const auto begin = std::chrono::steady_clock::now();
  // Times the longer of the two contents. In a read-only folder nothing is timed and the kills
  // fall in about the first millisecond.
  if (!c.readOnly) {
    ASSERT_TRUE(outcome(platform::saveFileAsync(folder + "/probe", kContentA)).ok());
  }
  const auto saveMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - begin)
                              .count();
  std::mt19937 random(12345);
  std::map<std::string, int> outcomes;
  for (int i = 0; i < rounds; ++i) {
    if (c.firstSave) g_unlink(target.c_str());
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeFds[0]);
      // The forked copy has only the calling thread, so it starts the program afresh and passes
      // its orders through the environment. The pipe stays open across exec.
      g_setenv("PELLORA_SAVE_LOOP", path.c_str(), TRUE);
      g_setenv("PELLORA_SAVE_READY_FD", std::to_string(pipeFds[1]).c_str(), TRUE);
      // In the replace cases the byte comes after the first save, so a whole new content is in
      // place before the kill and neither absent nor old is allowed. A first save must be open to
      // the kill from its start.
      g_setenv("PELLORA_SAVE_READY_AT", c.firstSave || c.readOnly ? "start" : "saved", TRUE);
      execl("/proc/self/exe", "global_test", nullptr);
      _exit(127);
    }
    close(pipeFds[1]);
    pollfd ready{pipeFds[0], POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 30000), 1) << "round " << i << ": the child never saved";
    close(pipeFds[0]);
    // With a save of 4000 us the delay is from 0 to 8999 us.
    usleep(static_cast<useconds_t>(random() % (2 * saveMicros + 1000)));
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is gone, so nothing changes the file while it is read.
    waitpid(child, &status, 0);
    const bool exists = g_file_test(target.c_str(), G_FILE_TEST_EXISTS);
    const std::string bytes = exists ? fileBytes(target) : "";
    const std::string seen = !exists              ? "absent"
                             : bytes == kContentA ? "A"
                             : bytes == kContentB ? "B"
                             : bytes == old       ? "old"
                                                  : std::to_string(bytes.size()) + " bytes";
    ++outcomes[seen];
    const bool allowed = c.readOnly
                             ? seen == "old"
                             : seen == "A" || seen == "B" || (c.firstSave && seen == "absent");
    EXPECT_TRUE(allowed) << "round " << i << ": " << seen;
    if (c.linked) {
      EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) << "round " << i;
    }
  }
  // Each kill inside a save leaves one.
  const size_t leftTemp = tempFiles(folder).size() + tempFiles(elsewhere).size();
  // As the next start does.
  platform::removeInterruptedSaves(folder);
  // Only folder is handed to the clean-up, so for a linked file it has to follow the link to empty
  // elsewhere as well.
  EXPECT_TRUE(tempFiles(folder).empty());
  EXPECT_TRUE(tempFiles(elsewhere).empty());
  std::string summary;
  for (const auto& [seen, count] : outcomes) summary += " " + seen + "=" + std::to_string(count);
  // The number of leftovers depends on where the kills fell, so it is printed and not checked.
  std::cout << c.what << ": " << rounds << " kills, one save " << saveMicros << " us;" << summary
            << "; kills inside a save (temporary files left for the clean-up): " << leftTemp
            << std::endl;
}

TEST(Files, AKilledFirstSaveLeavesNoFileOrOneWholeContent) {
  killSaves({"first save", true, false, false});
}

TEST(Files, AKilledReplaceLeavesOneWholeContent) {
  killSaves({"replace", false, false, false});
}

TEST(Files, AKilledSaveThroughASymlinkKeepsTheLinkAndOneWholeContent) {
  killSaves({"first save through a symlink", true, true, false});
  killSaves({"replace through a symlink", false, true, false});
}

TEST(Files, AKilledSaveIntoAReadOnlyFolderLeavesTheFileAsItWas) {
  // The save must not fall back to writing the file in place, which a kill could leave half done,
  // so old is the one outcome allowed.
  killSaves({"read-only folder, writable file", false, false, true});
}

}  // namespace
