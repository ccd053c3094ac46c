// Holding something until the main loop is idle again.
#pragma once

#include <glib.h>

#include <utility>

namespace Pellora::platform {

// Keeps `held` until the main loop is idle again, then drops it: for what the handler that runs
// right now may still use after its owner let go (a page left by its own click, a widget taken
// out of its list, a view inside one of its own signals).
template <class T>
void keepUntilIdle(T held) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        delete static_cast<T*>(data);
        return G_SOURCE_REMOVE;
      },
      new T(std::move(held)), nullptr);
}

}  // namespace Pellora::platform
