#include "tests/ui/support/own_display.h"

#include <csignal>
#include <string>

namespace Pellora::testing {

OwnDisplay::OwnDisplay() {
  // A number far above those that servers pick for themselves, tried afresh when taken.
  for (int attempt = 0; attempt < 8 && !started_; ++attempt) {
    const std::string display = ":" + std::to_string(g_random_int_range(200, 900));
    server_ = g_subprocess_new(
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE),
        nullptr, "Xvfb", display.c_str(), "-displayfd", "1", "-screen", "0", "1280x1024x24",
        "-nolisten", "tcp", nullptr);
    if (!server_) return;
    // Xvfb writes the display number once it listens, or ends without a line.
    GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(server_));
    char* number = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
    g_object_unref(out);
    started_ = number != nullptr;
    g_free(number);
    if (started_) {
      g_setenv("DISPLAY", display.c_str(), TRUE);
    } else {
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
