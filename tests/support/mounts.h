// Faults of the machine made for real: a read-only or a small folder, in a mount namespace of the
// test program's own, so that nothing outside the program sees them.
#pragma once

#include <glib/gstdio.h>
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace Pellora::testing {

// Set up before main, while the program has one thread: a mount namespace holds for the thread
// that makes it and the threads and processes started after.
inline const std::string kOwnMountsFailure = [] {
  if (unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + strerror(errno);
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("making the mounts private: ") + strerror(errno);
  return std::string();
}();

// Mounts over folders and files, undone in reverse order when it ends. `failure` says why one
// could not be made; root needs a mount to be refused a write.
class Mounts {
 public:
  Mounts() : failure(kOwnMountsFailure) {}
  Mounts(const Mounts&) = delete;
  ~Mounts() {
    for (auto it = points_.rbegin(); it != points_.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
  }

  // The folder read-only for everyone, root included.
  bool readOnly(const std::string& folder) {
    return bind(folder, folder) &&
           make(mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr),
                folder, false);
  }
  // The folder read-only, the file in it still writable in place.
  bool readOnlyBut(const std::string& folder, const std::string& name) {
    const std::string side = folder + ".writable";
    g_mkdir_with_parents(side.c_str(), 0700);
    return bind(folder, side) && readOnly(folder) && bind(side + "/" + name, folder + "/" + name);
  }
  // A new empty tmpfs of that size over the folder.
  bool smallTmpfs(const std::string& folder, size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=700";
    return failure.empty() &&
           make(mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()), folder, true);
  }

  // Fills what is left of the folder's file system, so that the next write finds no room.
  static void fillUp(const std::string& folder) {
    std::ofstream filler(folder + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }

  std::string failure;

 private:
  bool bind(const std::string& from, const std::string& to) {
    return failure.empty() &&
           make(mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr), to, true);
  }
  bool make(int rc, const std::string& point, bool isNew) {
    if (rc != 0) {
      failure = "mount over " + point + ": " + strerror(errno);
      return false;
    }
    if (isNew) points_.push_back(point);
    return true;
  }
  std::vector<std::string> points_;
};

}  // namespace Pellora::testing
