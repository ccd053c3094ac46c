// The application object, its one window, debug settings, the phone status bar and telemetry.
#pragma once

#include <gtkmm.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "platform/page.h"

namespace Pellora::platform {

// Has the display's windows drawn with cairo when its GL runs on the CPU: there GTK's GL renderer
// draws no faster, holds about 90 MB more and compiles its shaders on the UI thread at start.
// GSK_RENDERER, when set, still chooses. Call before the display's first window is shown.
void chooseRenderer(GdkDisplay* display);
// The display's GL_RENDERER, empty where it has no GL.
std::string glRenderer(GdkDisplay* display);

struct LaunchActivatedEventArgs {
  std::string Arguments;
};

class SuspendingDeferral {
 public:
  explicit SuspendingDeferral(bool& completed) : completed_(completed) {}
  void Complete() { completed_ = true; }

 private:
  bool& completed_;
};

class SuspendingOperation {
 public:
  SuspendingDeferral GetDeferral() { return SuspendingDeferral(completed_); }
  bool completed() const { return completed_; }

 private:
  bool completed_ = false;
};

struct SuspendingEventArgs {
  ::Pellora::platform::SuspendingOperation SuspendingOperation;
};

struct UnhandledExceptionEventArgs {
  std::exception_ptr Exception;
  std::string Message;
  bool Handled = false;
};

struct BindingFailedEventArgs {
  std::string Message;
};

class DebugSettings {
 public:
  sigc::signal<void(BindingFailedEventArgs&)> BindingFailed;
  void reportBindingFailure(const std::string& message);
  bool EnableFrameRateCounter() const { return frameRateCounter_; }
  void setEnableFrameRateCounter(bool on);

 private:
  friend class Window;
  bool frameRateCounter_ = false;
  std::function<void(bool)> apply_;
};

// The application's one window; its content is the root frame.
class Window {
 public:
  std::shared_ptr<Frame> Content() const { return content_; }
  void setContent(std::shared_ptr<Frame> frame);
  void Activate();
  Gtk::ApplicationWindow* gtkWindow() const { return window_; }

 private:
  friend class ApplicationHost;
  void create(Gtk::Application& app, DebugSettings& debug);
  Gtk::ApplicationWindow* window_ = nullptr;
  Gtk::Overlay* overlay_ = nullptr;
  Gtk::Label* fps_ = nullptr;
  bool ticking_ = false;
  std::shared_ptr<Frame> content_;
};

class Application {
 public:
  Application();
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  static Application* Current();
  void Exit();
  bool exitRequested() const { return exitRequested_; }

  Window& window() { return window_; }
  DebugSettings& debugSettings() { return debugSettings_; }

  sigc::signal<void(SuspendingEventArgs&)> Suspending;
  sigc::signal<void(UnhandledExceptionEventArgs&)> UnhandledException;

  // Raised by the layer on shutdown (and by tests); true when the deferral was completed.
  bool suspend();
  // Called for every activation, also when a second start of the program activates this one.
  virtual void OnLaunched(const LaunchActivatedEventArgs&) {}

  // Turns an error that nothing caught into UnhandledException; unhandled, the process ends.
  void dispatchUnhandled(std::exception_ptr error);

 private:
  friend class ApplicationHost;
  Window window_;
  DebugSettings debugSettings_;
  bool exitRequested_ = false;
};

// Owns the Gtk::Application: single instance over D-Bus, the start callback at start-up.
class ApplicationHost {
 public:
  using InitializationCallback = std::function<std::unique_ptr<Application>()>;
  ApplicationHost(std::string appId, InitializationCallback callback);
  ~ApplicationHost();
  // Runs the main loop until the application quits (the process entry uses this).
  int run(int argc, char** argv);
  // For tests: registers (start-up) and activates without running a loop of its own;
  // the test pumps the main context.
  void registerAndActivate();
  void activate();
  Application* application() const { return app_.get(); }
  Glib::RefPtr<Gtk::Application> gtk() const { return gtk_; }

 private:
  Glib::RefPtr<Gtk::Application> gtk_;
  InitializationCallback callback_;
  std::unique_ptr<Application> app_;
};

// Presence of platform types; on a desktop there is no phone status bar.
struct ApiInformation {
  static bool IsTypePresent(const std::string& typeName);
};

struct Color {
  unsigned char A, R, G, B;
  bool operator==(const Color&) const = default;
};

class StatusBar {
 public:
  static StatusBar& GetForCurrentView();
  std::optional<Color> BackgroundColor;
  double BackgroundOpacity = 0.0;
  std::optional<Color> ForegroundColor;
};

namespace Colors {
inline constexpr Color White{255, 255, 255, 255};
}

// Usage telemetry: started once and never awaited; sends nothing unless an endpoint is built in.
namespace telemetry {
enum Collectors : unsigned { Metadata = 1, Session = 4 };
void initializeAsync(unsigned collectors, const std::string& endpoint);
}  // namespace telemetry

}  // namespace Pellora::platform
