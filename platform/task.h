// Coroutine support for the UI thread: everything resumes on the GLib main context.
//
// g++ 12 miscompiles two forms. A co_await inside a condition, `if (co_await t == 7)`, crashes
// in the awaited coroutine: await into a variable first, `bool ok = co_await t; if (ok) ...`;
// a `co_await t;` statement of its own is sound. And a temporary made inside the awaited
// expression is destroyed twice, kept result or not: an aggregate (`co_await T{...}`) or a
// closure (`co_await GAsync([owned] {...})`). Awaiters here have constructors, and a closure
// that owns anything is made into a named variable before the await.
#pragma once

#include <gio/gio.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/owned.h"

namespace Pellora::platform {

// Hands an error that escaped a started-and-forgotten operation to the application's
// unhandled-exception handler.
void reportUnhandledException(std::exception_ptr error) noexcept;

// An operation that is started and never awaited. Started as a member of an object that a
// shared_ptr owns (a page), it holds that object until it ends, so the object outlives every
// await; starting one on an object that nothing owns yet throws std::bad_weak_ptr at the call.
struct FireAndForget {
  struct promise_type {
    promise_type() = default;
    // C++ hands a member coroutine's object to the promise first, before the arguments.
    template <class Self, class... Args>
    requires requires(Self& self) { self.shared_from_this(); }
    explicit promise_type(Self& self, Args&&...) : holder(self.shared_from_this()) {}

    std::shared_ptr<const void> holder;
    FireAndForget get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { reportUnhandledException(std::current_exception()); }
  };
};

namespace detail {
struct TaskPromiseBase {
  std::coroutine_handle<> continuation;
  std::exception_ptr error;

  std::suspend_always initial_suspend() noexcept { return {}; }
  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
      auto next = h.promise().continuation;
      return next ? next : std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { error = std::current_exception(); }
};
}  // namespace detail

// An awaited operation with a result. Lazy: it starts when awaited; its error reaches the awaiter.
template <class T>
class [[nodiscard]] Task {
 public:
  struct promise_type : detail::TaskPromiseBase {
    std::optional<T> value;
    Task get_return_object() { return Task{Handle::from_promise(*this)}; }
    template <class U>
    void return_value(U&& v) {
      value.emplace(std::forward<U>(v));
    }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&&) = delete;
  ~Task() {
    if (handle_) handle_.destroy();
  }

  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
    handle_.promise().continuation = awaiting;
    return handle_;
  }
  T await_resume() {
    auto& p = handle_.promise();
    if (p.error) std::rethrow_exception(p.error);
    return std::move(*p.value);
  }

 private:
  explicit Task(Handle h) : handle_(h) {}
  Handle handle_;
};

template <>
class [[nodiscard]] Task<void> {
 public:
  struct promise_type : detail::TaskPromiseBase {
    Task get_return_object() { return Task{Handle::from_promise(*this)}; }
    void return_void() noexcept {}
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&&) = delete;
  ~Task() {
    if (handle_) handle_.destroy();
  }

  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
    handle_.promise().continuation = awaiting;
    return handle_;
  }
  void await_resume() {
    if (handle_.promise().error) std::rethrow_exception(handle_.promise().error);
  }

 private:
  explicit Task(Handle h) : handle_(h) {}
  Handle handle_;
};

// A GAsyncResult with its own reference.
struct AsyncResult {
  GObject* source = nullptr;
  Owned<GAsyncResult> result;
  GAsyncResult* get() const { return result.get(); }
};

// Awaits a GIO-style asynchronous call. `start` receives the ready callback and its user data
// and must start exactly one operation with them; GLib runs the callback on the main context
// that was current when the call began, that is on the UI thread.
class GAsync {
 public:
  using Start = std::function<void(GAsyncReadyCallback, gpointer)>;
  explicit GAsync(Start start) : start_(std::move(start)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    handle_ = h;
    start_(&GAsync::ready, this);
  }
  AsyncResult await_resume() { return std::move(result_); }

 private:
  static void ready(GObject* source, GAsyncResult* res, gpointer self) {
    auto* me = static_cast<GAsync*>(self);
    me->result_.source = source;
    me->result_.result = retain(res);
    me->handle_.resume();
  }
  Start start_;
  std::coroutine_handle<> handle_;
  AsyncResult result_;
};

// A one-shot value that one coroutine awaits and any callback sets, before or after the await.
template <class T>
class Completion {
  struct State {
    std::optional<T> value;
    std::coroutine_handle<> waiter;
  };

 public:
  Completion() : state_(std::make_shared<State>()) {}
  void set(T value) const {
    if (state_->value) return;
    state_->value.emplace(std::move(value));
    if (auto w = std::exchange(state_->waiter, {})) w.resume();
  }
  bool done() const { return state_->value.has_value(); }

  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return state->value.has_value(); }
    void await_suspend(std::coroutine_handle<> h) { state->waiter = h; }
    T await_resume() { return std::move(*state->value); }
  };
  Awaiter operator co_await() const { return Awaiter{state_}; }

 private:
  std::shared_ptr<State> state_;
};

// Turns a GError into an exception whose message is the error's own.
struct GErrorException : std::exception {
  GQuark domain;
  int code;
  std::string message;
  explicit GErrorException(Owned<GError> error)
      : domain(error ? error->domain : 0),
        code(error ? error->code : 0),
        message(error ? error->message : "unknown error") {}
  explicit GErrorException(GError* error) : GErrorException(own(error)) {}  // takes ownership
  const char* what() const noexcept override { return message.c_str(); }
};

// Throws a GIO error of that code whose message is the text.
[[noreturn]] inline void failWithIoError(GIOErrorEnum code, const std::string& message) {
  throw GErrorException(g_error_new_literal(G_IO_ERROR, code, message.c_str()));
}

}  // namespace Pellora::platform
