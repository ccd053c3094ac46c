/*
 * Replaces files whole, through a synced temporary file and a rename, and queues the work per path
 * so that it runs one step at a time. A save or edit becomes a step at the end of its path's
 * queue; one coroutine per path takes the steps in turn, has a GLib worker thread write the bytes
 * and completes the caller's result. Reads of the local folder queue a marker step and go on once
 * it is reached. The queues have no lock and must stay on one thread; the set of temporary names
 * is shared with the workers under a mutex. Packaged texts come from the GResource instead.
 */
#include "platform/storage.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "platform/debug.h"
#include "platform/owned.h"
#include "platform/settings.h"

namespace Pellora::platform {
namespace {
constexpr const char* kResourceRoot = "/org/pellora/Pellora/";
constexpr const char* kAppxPrefix = "ms-appx:///";
constexpr const char* kAppxWebPrefix = "ms-appx-web:///";
// A temporary file is ".{target name}.pellora-save-XXXXXX" in the target's folder.
constexpr std::string_view kTempInfix = ".pellora-save-";
// Shared by the code that makes temporary names and the code that recognises them. g_mkstemp_full
// needs a run of six X in its template.
constexpr size_t kTempRandom = 6;

std::string localPath(const std::string& name) {
  return LocalFolder::path() + "/" + name;
}

std::string folderOf(const std::string& path) {
  return own(g_path_get_dirname(path.c_str())).get();
}

// Returns false in every case, so that callers can report and return in one expression. The code
// is a parameter because clean-up calls may have changed errno by then.
bool failWithErrno(GError** error, int code, const char* what, const std::string& path) {
  g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(code), "%s %s: %s", what, path.c_str(),
              g_strerror(code));
  return false;
}

// The file a save replaces: `path`, or the file at the end of its chain of symlinks. A missing
// file is no error: that is a first save, also through a dangling link.
bool resolveTarget(const std::string& path, std::string& target, GError** error) {
  target = path;
  // The bound ends circular links: a -> b -> a runs out of hops and fails with ELOOP.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it and hide the name to replace.
    if (lstat(target.c_str(), &st) != 0)
      return errno == ENOENT || failWithErrno(error, errno, "cannot look up", target);
    if (!S_ISLNK(st.st_mode)) return true;
    Owned<char> link = own(g_file_read_link(target.c_str(), error));
    if (!link) return false;
    // A relative link counts from the folder of the link, not from the working directory:
    // "/a/b/link" holding "../c" becomes "/a/b/../c".
    target = g_path_is_absolute(link.get()) ? std::string(link.get())
                                            : folderOf(target) + "/" + link.get();
  }
  return failWithErrno(error, ELOOP, "cannot resolve", path);
}

// Temporary files of saves running in this process, which the start-up clean-up leaves alone.
// Never destroyed: a save's thread may still be writing while the program exits.
std::mutex& tempFilesMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::set<std::string>& tempFilesInUse() {
  static auto* files = new std::set<std::string>;
  return *files;
}

bool isTempFileName(std::string_view name) {
  // The last infix counts, as the target's own name may contain one too. At least one character
  // must stand between the leading dot and the infix, hence `at` of 2 or more.
  const size_t at = name.rfind(kTempInfix);
  if (name.size() < 2 || name[0] != '.' || at == std::string_view::npos || at < 2) return false;
  const std::string_view random = name.substr(at + kTempInfix.size());
  return random.size() == kTempRandom &&
         std::all_of(random.begin(), random.end(), [](char c) { return g_ascii_isalnum(c); });
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take only part of the bytes; the rest goes round again, as does a call interrupted
    // by a signal.
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, yet the caller reports errno as the reason.
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool syncFolder(const std::string& folder, GError** error) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failWithErrno(error, errno, "cannot open", folder);
  // A file system that cannot sync a folder keeps its entries in order all the same.
  const bool ok = fsync(fd) == 0 || errno == EINVAL;
  // Taken before close, which may overwrite it.
  const int code = errno;
  close(fd);
  return ok || failWithErrno(error, code, "cannot sync", folder);
}

struct WriteJob {
  std::string path;
  std::string bytes;
};

// Runs on a worker thread and touches only the job. g_task_return_error takes ownership of the
// error, so it is not freed here.
void writeInThread(GTask* task, gpointer, gpointer data, GCancellable*) {
  const auto* job = static_cast<const WriteJob*>(data);
  GError* error = nullptr;
  if (replaceFileDurably(job->path, job->bytes, &error))
    g_task_return_boolean(task, TRUE);
  else
    g_task_return_error(task, error);
}

Task<bool> writeOffThread(std::string path, std::string bytes) {
  auto* job = new WriteJob{std::move(path), std::move(bytes)};
  auto result = co_await GAsync([&](GAsyncReadyCallback cb, gpointer data) {
    Owned<GTask> task = own(g_task_new(nullptr, nullptr, cb, data));
    // The task owns the job from here on and deletes it when the task itself goes, after the
    // thread has finished with it.
    g_task_set_task_data(task.get(), job, [](gpointer p) { delete static_cast<WriteJob*>(p); });
    // GLib holds its own reference while the thread runs, so the local one may end with this
    // lambda. The callback comes back in the main context where the task was created.
    g_task_run_in_thread(task.get(), writeInThread);
  });
  Owned<GError> error;
  if (!g_task_propagate_boolean(G_TASK(result.get()), out(error)))
    throw GErrorException(std::move(error));
  co_return true;
}

// The file's whole content; nothing when there is no such file; any other failure throws.
Task<std::optional<std::string>> loadFile(std::string path) {
  Owned<GFile> file = own(g_file_new_for_path(path.c_str()));
  auto result = co_await GAsync([&](GAsyncReadyCallback cb, gpointer data) {
    g_file_load_contents_async(file.get(), nullptr, cb, data);
  });
  Owned<GError> error;
  Owned<char> contents;
  gsize length = 0;
  const bool ok = g_file_load_contents_finish(file.get(), result.get(), out(contents), &length,
                                              nullptr, out(error));
  // Only a missing file counts as nothing. If, say, a denied read did too, an edit would take the
  // file for empty and write over its content.
  if (!ok && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) co_return std::nullopt;
  if (!ok) throw GErrorException(std::move(error));
  co_return std::string(contents.get(), length);
}

// One step in the order of a file's saves: a save, an edit, or the point a read waits for.
struct FileStep {
  // A step carries one of `bytes` (save), `change` (edit) or `reached` (marker). A marker writes
  // nothing and leaves `saved` unused.
  std::optional<std::string> bytes;
  std::function<std::string(std::optional<std::string>)> change;
  Completion<SaveResult> saved;
  std::optional<Completion<bool>> reached;
};
struct FileSteps {
  std::deque<FileStep> pending;
  // True from the first queued step until the queue has run empty; it keeps a path to one running
  // loop.
  bool running = false;
};
// Keyed by the path's text, so the order holds only between calls that spell the path alike.
// Entries are not erased, and map nodes do not move, which lets runFileSteps keep its reference
// across suspensions.
std::map<std::string, FileSteps>& fileSteps() {
  static std::map<std::string, FileSteps> steps;
  return steps;
}

// One save or edit of the file.
Task<SaveResult> runFileStep(std::string path, std::optional<std::string> bytes,
                             std::function<std::string(std::optional<std::string>)> change) {
  // Every exception ends up in the result, so a failed step does not stop the ones queued behind
  // it.
  SaveResult result;
  try {
    if (change) {
      std::optional<std::string> current = co_await loadFile(path);
      // Runs in this coroutine, not on the worker thread. If it throws, the write below is not
      // reached.
      bytes = change(std::move(current));
    }
    co_await writeOffThread(path, std::move(*bytes));
  } catch (...) {
    result.error = std::current_exception();
    writeDebugLine("save of " + path + " failed: " + result.message());
  }
  co_return result;
}

// The path is taken by value because the coroutine outlives the call that starts it.
FireAndForget runFileSteps(std::string path) {
  auto& steps = fileSteps()[path];
  while (!steps.pending.empty()) {
    // The step stays first until it has ended: an outcome may start the next step.
    if (steps.pending.front().reached) {
      const Completion<bool> reached = *steps.pending.front().reached;
      // Popped before the waiter is told, since the waiter may queue a new step from inside set().
      steps.pending.pop_front();
      reached.set(true);
      continue;
    }
    SaveResult result = co_await runFileStep(path, std::move(steps.pending.front().bytes),
                                             std::move(steps.pending.front().change));
    // Copied out because the pop destroys the step. `running` is still true when the outcome is
    // given, so a save started by its receiver joins this queue and the loop picks it up.
    const Completion<SaveResult> saved = steps.pending.front().saved;
    steps.pending.pop_front();
    saved.set(std::move(result));
  }
  // Nothing suspends between finding the queue empty and this line, so no step can slip in
  // unnoticed.
  steps.running = false;
}

void addFileStep(const std::string& path, FileStep step) {
  auto& steps = fileSteps()[path];
  steps.pending.push_back(std::move(step));
  if (!steps.running) {
    // Set before the loop starts, so that a step added during that call does not start a second
    // loop.
    steps.running = true;
    runFileSteps(path);
  }
}
}  // namespace

std::string SaveResult::message() const {
  // Rethrowing a null exception_ptr is undefined, so success must leave here.
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

bool replaceFileDurably(const std::string& path, std::string_view bytes, GError** error) {
  std::string target;
  if (!resolveTarget(path, target, error)) return false;
  const std::string folder = folderOf(target);
  g_mkdir_with_parents(folder.c_str(), 0700);
  // For "/d/a.json" the template is "/d/.a.json.pellora-save-XXXXXX". Sharing the target's folder
  // keeps both names on one file system, which rename needs.
  std::string temp = folder + "/." + own(g_path_get_basename(target.c_str())).get() +
                     std::string(kTempInfix) + std::string(kTempRandom, 'X');
  int fd;
  {
    // Creation and registration share one lock; otherwise the clean-up could find the new file
    // before its name is listed and delete it.
    const std::lock_guard<std::mutex> lock(tempFilesMutex());
    // Mode 0600 passes to the target with the rename, whatever mode the replaced file had.
    fd = g_mkstemp_full(temp.data(), O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return failWithErrno(error, errno, "cannot create a temporary file in", folder);
    tempFilesInUse().insert(temp);
  }
  auto forget = [&temp] {
    const std::lock_guard<std::mutex> lock(tempFilesMutex());
    tempFilesInUse().erase(temp);
  };
  // The bytes must be on disk before the rename; otherwise a crash could leave the target's name
  // on an incomplete file.
  bool ok = writeAll(fd, bytes) && fsync(fd) == 0;
  int code = errno;
  // The descriptor is closed in either case, but a close error counts only when nothing failed
  // earlier, so the first cause is the one reported.
  if (close(fd) != 0 && ok) {
    ok = false;
    code = errno;
  }
  if (ok && rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    code = errno;
  }
  if (!ok) {
    // Deleted while the name is still registered, and before reporting, which uses the saved code
    // rather than errno.
    g_unlink(temp.c_str());
    forget();
    return failWithErrno(error, code, "cannot write", target);
  }
  forget();
  return syncFolder(folder, error);
}

Completion<SaveResult> saveFileAsync(std::string path, std::string bytes) {
  FileStep step;
  step.bytes = std::move(bytes);
  Completion<SaveResult> saved = step.saved;
  addFileStep(path, std::move(step));
  return saved;
}

Completion<SaveResult> editFileAsync(
    std::string path, std::function<std::string(std::optional<std::string>)> change) {
  FileStep step;
  step.change = std::move(change);
  Completion<SaveResult> saved = step.saved;
  addFileStep(path, std::move(step));
  return saved;
}

Completion<bool> savesEnded(std::string path) {
  Completion<bool> reached;
  auto found = fileSteps().find(path);
  // With no step running there is nothing to wait for. find, unlike [], adds no queue for a path
  // that is merely read.
  if (found == fileSteps().end() || !found->second.running) {
    reached.set(true);
    return reached;
  }
  FileStep step;
  step.reached = reached;
  addFileStep(path, std::move(step));
  return reached;
}

namespace {
// Removes the folder's temporary files of saves not running now; gives the folders that its
// symlinks' files are in. Called with tempFilesMutex held.
std::set<std::string> removeTempFilesIn(const std::string& folder) {
  std::set<std::string> targetFolders;
  Owned<GDir> dir = own(g_dir_open(folder.c_str(), 0, nullptr));
  if (!dir) return targetFolders;
  while (const char* name = g_dir_read_name(dir.get())) {
    const std::string path = folder + "/" + name;
    if (isTempFileName(name)) {
      // Names are compared as text, so the folder must be spelled as the save's resolved target
      // spells it.
      if (!tempFilesInUse().count(path)) g_unlink(path.c_str());
      continue;
    }
    std::string target;
    // A link that cannot be resolved is skipped; the null error pointer drops the reason.
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK) && resolveTarget(path, target, nullptr))
      targetFolders.insert(folderOf(target));
  }
  return targetFolders;
}
}  // namespace

void removeInterruptedSaves(const std::string& folder) {
  // Held for the whole sweep: no save can create a temporary file meanwhile, so each one found is
  // either registered or left over.
  const std::lock_guard<std::mutex> lock(tempFilesMutex());
  std::set<std::string> targetFolders = removeTempFilesIn(folder);
  // This folder has just been swept. The second pass ignores the folders it returns, so links are
  // followed from the first folder only.
  targetFolders.erase(folder);
  // Saves through a symlink leave their temporary file next to the file it names.
  for (const std::string& other : targetFolders) removeTempFilesIn(other);
}

std::string LocalFolder::path() {
  return localFolderPath();
}

Task<bool> LocalFolder::TryGetItemAsync(std::string name) {
  const std::string path = localPath(name);
  // Waits for saves already queued, so that a file whose first save is still running is found.
  co_await savesEnded(path);
  Owned<GFile> file = own(g_file_new_for_path(path.c_str()));
  auto result = co_await GAsync([&](GAsyncReadyCallback cb, gpointer data) {
    g_file_query_info_async(file.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE,
                            G_PRIORITY_DEFAULT, nullptr, cb, data);
  });
  Owned<GError> error;
  Owned<GFileInfo> info = own(g_file_query_info_finish(file.get(), result.get(), out(error)));
  if (info) co_return true;
  if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) co_return false;
  throw GErrorException(std::move(error));
}

Task<std::string> LocalFolder::ReadBytesAsync(std::string name) {
  const std::string path = localPath(name);
  co_await savesEnded(path);
  std::optional<std::string> bytes = co_await loadFile(path);
  // For an edit a missing file is a normal start; for a read it becomes the same kind of error GIO
  // gives.
  if (!bytes) {
    throw GErrorException(
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s: %s", path.c_str(), g_strerror(ENOENT)));
  }
  co_return std::move(*bytes);
}

Completion<SaveResult> LocalFolder::ReplaceAsync(std::string name, std::string bytes) {
  return saveFileAsync(localPath(name), std::move(bytes));
}

Completion<SaveResult> LocalFolder::EditAsync(
    std::string name, std::function<std::string(std::optional<std::string>)> change) {
  return editFileAsync(localPath(name), std::move(change));
}

std::string packagedResourcePath(const std::string& uri) {
  std::string rest;
  if (uri.rfind(kAppxPrefix, 0) == 0) {
    rest = uri.substr(std::char_traits<char>::length(kAppxPrefix));
  } else if (uri.rfind(kAppxWebPrefix, 0) == 0) {
    rest = uri.substr(std::char_traits<char>::length(kAppxWebPrefix));
  } else {
    return {};
  }
  // No way out of the package folder.
  if (rest.empty() || rest.find("..") != std::string::npos) return {};
  return kResourceRoot + rest;
}

Task<std::string> readPackagedTextAsync(std::string uri) {
  const std::string path = packagedResourcePath(uri);
  if (path.empty()) throw std::invalid_argument("not a packaged file: " + uri);
  Owned<GError> error;
  Owned<GBytes> bytes =
      own(g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, out(error)));
  if (!bytes) throw GErrorException(std::move(error));
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  // Copied by size, since the resource's bytes belong to `bytes` and may contain NUL.
  co_return std::string(data, size);
}

}  // namespace Pellora::platform
