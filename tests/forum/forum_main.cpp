// The test forum on its own, for the demo: pellora-forum [--port N]
#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "tests/forum/forum.h"

int main(int argc, char** argv) {
  int port = 8631;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      char* end = nullptr;
      // A value too large for long is clamped by strtol, so the range test below rejects it as
      // well. The check of *end rejects trailing text such as "80x".
      long value = std::strtol(argv[++i], &end, 10);
      if (*end || value < 0 || value > 65535) {
        std::fprintf(stderr, "pellora-forum: bad port '%s'\n", argv[i]);
        return 2;
      }
      port = static_cast<int>(value);
    } else {
      // A --port with nothing after it also lands here, because the test above needs a following
      // argument.
      std::fprintf(stderr, "usage: pellora-forum [--port N]\n");
      return 2;
    }
  }

  Pellora::testing::TestForum forum;
  try {
    forum.start(port);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "pellora-forum: %s\n", error.what());
    return 1;
  }
  forum.onRequest.connect([](const Pellora::testing::TestForum::Request& request) {
    std::printf("%s %s%s%s\n", request.method.c_str(), request.path.c_str(),
                request.query.empty() ? "" : "?", request.query.c_str());
    // Output to a pipe or file is block buffered, so without the flush a reader would see requests
    // late.
    std::fflush(stdout);
  });
  std::printf("listening on http://127.0.0.1:%d/\n", forum.port());
  std::fflush(stdout);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // GLib runs this from the main loop, not inside the signal handler, so calling g_main_loop_quit
  // is allowed here.
  auto quit = [](gpointer data) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_REMOVE;
  };
  g_unix_signal_add(SIGINT, quit, loop);
  g_unix_signal_add(SIGTERM, quit, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}
