// Runs the default main context for tests and benchmarks: until a condition holds, or until a
// task ends.
#pragma once

#include <glib.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "platform/task.h"

namespace Pellora::testing {

// Pumps the default main context until `done` holds; false when the bound passes first.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Wakes the loop now and then so that the bound is seen even when nothing happens.
  const guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool held = done();
  while (!held && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    held = done();
  }
  g_source_remove(tick);
  return held;
}

// What a started task gave: its value or its error, once done.
template <class T>
struct TaskOutcome {
  std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
  std::exception_ptr error;
  bool done = false;
};

namespace detail {

// The outcome is shared, so a task that outlives a wait that gave up writes into live memory.
template <class T>
platform::FireAndForget drive(platform::Task<T> task, std::shared_ptr<TaskOutcome<T>> out) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
    } else {
      out->value.emplace(co_await task);
    }
  } catch (...) {
    out->error = std::current_exception();
  }
  out->done = true;
}

}  // namespace detail

// Starts awaiting the task; the outcome fills in as the main context runs.
template <class T>
std::shared_ptr<TaskOutcome<T>> startTask(platform::Task<T> task) {
  auto out = std::make_shared<TaskOutcome<T>>();
  detail::drive(std::move(task), out);
  return out;
}

// Awaits the task from a started coroutine and pumps until it ends; gives its value or rethrows
// its error, and throws when it does not end within the bound.
template <class T>
T runTask(platform::Task<T> task, int timeoutMs = 30000) {
  auto out = startTask(std::move(task));
  if (!waitUntil([&] { return out->done; }, timeoutMs))
    throw std::runtime_error("the task did not end");
  if (out->error) std::rethrow_exception(out->error);
  if constexpr (!std::is_void_v<T>) return std::move(*out->value);
}

}  // namespace Pellora::testing
