#include "tests/ui/support/own_display.h"

#include <csignal>
#include <string>

namespace Pellora::testing {

OwnDisplay::OwnDisplay() {
  server_ = g_subprocess_new(
      GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE), nullptr,
      "Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr);
  if (!server_) return;
  // Xvfb writes the display number it took once it listens, or ends without a line.
  GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(server_));
  char* number = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
  g_object_unref(out);
  if (!number) return;
  g_setenv("DISPLAY", (std::string(":") + number).c_str(), TRUE);
  g_free(number);
  started_ = true;
}

OwnDisplay::~OwnDisplay() {
  if (!server_) return;
  g_subprocess_send_signal(server_, SIGTERM);
  g_subprocess_wait(server_, nullptr, nullptr);
  g_object_unref(server_);
}

}  // namespace Pellora::testing
