// Runs coroutines to completion on the default main context, for tests without a display.
#pragma once

#include <glib.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

#include "platform/task.h"

namespace Pellora::testing {

inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    guint timer = g_timeout_add(50, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    if (GSource* s = g_main_context_find_source_by_id(nullptr, timer)) g_source_destroy(s);
  }
  return true;
}

// Awaits the task from a started coroutine and pumps until it ends; rethrows its error.
template <class T>
T runTask(platform::Task<T> task) {
  std::optional<T> value;
  std::exception_ptr error;
  bool finished = false;
  [](platform::Task<T> t, std::optional<T>& v, std::exception_ptr& e,
     bool& f) -> platform::FireAndForget {
    try {
      v.emplace(co_await t);
    } catch (...) {
      e = std::current_exception();
    }
    f = true;
  }(std::move(task), value, error, finished);
  if (!pumpUntil([&] { return finished; })) throw std::runtime_error("task did not finish");
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

}  // namespace Pellora::testing
