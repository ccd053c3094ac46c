// The processes of this program and its web engine, read from /proc.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace Pellora::testing {

struct ProcessInfo {
  int pid = 0;
  std::string name;  // the kernel's short name (15 characters at most)
};

// This process and every process below it (the web engine's, whatever sandbox sits between).
inline std::vector<ProcessInfo> processTree(int root = static_cast<int>(getpid())) {
  std::map<int, std::vector<ProcessInfo>> children;
  ProcessInfo self{root, ""};
  if (DIR* dir = opendir("/proc")) {
    while (dirent* entry = readdir(dir)) {
      const int pid = atoi(entry->d_name);
      if (pid <= 0) continue;
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      const size_t open = line.find('('), close = line.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      ProcessInfo info{pid, line.substr(open + 1, close - open - 1)};
      int parent = 0;
      char state = 0;
      if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
      if (pid == root) self = info;
      children[parent].push_back(info);
    }
    closedir(dir);
  }
  std::vector<ProcessInfo> tree{self};
  for (size_t i = 0; i < tree.size(); ++i)
    for (const ProcessInfo& child : children[tree[i].pid]) tree.push_back(child);
  return tree;
}

// The web content processes below this one ("WebKitWebProcess", cut to the kernel's 15).
inline std::vector<int> webProcesses() {
  std::vector<int> pids;
  for (const ProcessInfo& p : processTree())
    if (p.name.rfind("WebKitWebProces", 0) == 0) pids.push_back(p.pid);
  return pids;
}

// Resident anonymous memory of the process, in KiB; 0 when it is gone.
inline long anonymousKiB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "RssAnon:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

}  // namespace Pellora::testing
