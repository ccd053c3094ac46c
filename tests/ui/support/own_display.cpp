#include "tests/ui/support/own_display.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

namespace Pellora::testing {
namespace {

// Whether a client can reach the server of display `number` through its socket: a server that
// said it listens can still have lost its socket to another one started on the same number.
bool reachable(int number) {
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return ok;
}

}  // namespace

OwnDisplay::OwnDisplay() {
  // A number far above those that servers pick for themselves, tried afresh when taken.
  for (int attempt = 0; attempt < 8 && !started_; ++attempt) {
    const int number = g_random_int_range(200, 900);
    const std::string display = ":" + std::to_string(number);
    server_ = g_subprocess_new(
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE),
        nullptr, "Xvfb", display.c_str(), "-displayfd", "1", "-screen", "0", "1280x1024x24",
        "-nolisten", "tcp", "-noreset", nullptr);
    if (!server_) return;
    // Xvfb writes the display number once it listens, or ends without a line. -noreset: a server
    // resets when its last client leaves (the probe below, the accessibility bus launcher), and a
    // client that connects during the reset is refused.
    GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(server_));
    char* echoed = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
    g_object_unref(out);
    started_ = echoed != nullptr && std::to_string(number) == echoed && reachable(number);
    g_free(echoed);
    if (started_) {
      g_setenv("DISPLAY", display.c_str(), TRUE);
    } else {
      g_subprocess_send_signal(server_, SIGTERM);
      g_subprocess_wait(server_, nullptr, nullptr);
      g_clear_object(&server_);
    }
  }
}

OwnDisplay::~OwnDisplay() {
  if (!server_) return;
  g_subprocess_send_signal(server_, SIGTERM);
  g_subprocess_wait(server_, nullptr, nullptr);
  g_object_unref(server_);
}

}  // namespace Pellora::testing
