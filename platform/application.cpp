/*
 * Runs the application's life on top of gtkmm: the host connects its handlers first, start-up then
 * makes the Application and its window, each activation launches it, and shutdown raises
 * Suspending. Exceptions that leave a GLib callback go to the current Application, whose handlers
 * may mark them handled; otherwise the process ends. Debug settings reach the window through a
 * callback that the window installs when it is created. Telemetry runs beside all this as one
 * detached request.
 */
#include "platform/application.h"

#include <epoxy/gl.h>
#include <libsoup/soup.h>

#include <cstdio>
#include <cstdlib>
#include <iomanip>

#include "platform/debug.h"
#include "platform/owned.h"
#include "platform/pure/gl_renderer.h"
#include "platform/storage.h"
#include "platform/task.h"

namespace Pellora::platform {
namespace {
// Not owned: the constructor sets it and the destructor clears it, but only if no later
// Application has taken its place.
Application* g_current = nullptr;

// Rethrows to get at the message; a null pointer or an exception not derived from std::exception
// gives "unknown error".
std::string describe(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown error";
}

// glibmm calls this while it is handling the exception, so std::current_exception() still finds
// it.
void onGlibException() {
  reportUnhandledException(std::current_exception());
}
}  // namespace

// Being noexcept, it ends the process through std::terminate if an UnhandledException handler
// itself throws.
void reportUnhandledException(std::exception_ptr error) noexcept {
  if (g_current) {
    g_current->dispatchUnhandled(error);
    return;
  }
  std::fprintf(stderr, "unhandled error: %s\n", describe(error).c_str());
  std::_Exit(EXIT_FAILURE);
}

void DebugSettings::reportBindingFailure(const std::string& message) {
  BindingFailedEventArgs args{message};
  BindingFailed.emit(args);
}

// Before the window exists there is no apply_, so the value is only kept; Window::create applies
// it later.
void DebugSettings::setEnableFrameRateCounter(bool on) {
  frameRateCounter_ = on;
  if (apply_) apply_(on);
}

std::string glRenderer(GdkDisplay* display) {
  Owned<GError> error;
  Owned<GdkGLContext> context = own(gdk_display_create_gl_context(display, out(error)));
  if (!context || !gdk_gl_context_realize(context.get(), out(error))) return "";
  // glGetString answers only for a current context, and the name is copied before that context is
  // released.
  gdk_gl_context_make_current(context.get());
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::string renderer = name ? name : "";
  gdk_gl_context_clear_current();
  return renderer;
}

void chooseRenderer(GdkDisplay* display) {
  // GTK takes a display's renderer from this key before GSK_RENDERER (its inspector sets it so):
  // the only way in, as GTK reads the variable once and its threads already run.
  static constexpr char kKey[] = "gsk-renderer";
  if (!display || g_getenv("GSK_RENDERER") || g_object_get_data(G_OBJECT(display), kKey)) return;
  // Without GL (an empty name), GTK draws with cairo by itself.
  if (isSoftwareGlRenderer(glRenderer(display)))
    g_object_set_data(G_OBJECT(display), kKey, const_cast<char*>("cairo"));
}

// Works once; further calls return at the first line. The renderer is chosen before anything
// presents the window.
void Window::create(Gtk::Application& app, DebugSettings& debug) {
  if (window_) return;
  window_ = new Gtk::ApplicationWindow();
  chooseRenderer(window_->get_display()->gobj());
  app.add_window(*window_);
  window_->set_title("Pellora");
  window_->set_default_size(360, 720);
  window_->set_icon_name(PELLORA_APP_ID);
  // The package's style sheet, where it has one, over the theme's.
  const std::string style = packagedResourcePath("ms-appx:///style.css");
  if (g_resources_get_info(style.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr,
                           nullptr)) {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_resource(style);
    Gtk::StyleContext::add_provider_for_display(window_->get_display(), provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  overlay_ = Gtk::make_managed<Gtk::Overlay>();
  window_->set_child(*overlay_);
  fps_ = Gtk::make_managed<Gtk::Label>();
  fps_->set_name("frameRateCounter");
  fps_->set_halign(Gtk::Align::END);
  fps_->set_valign(Gtk::Align::START);
  // The label lies over the content's top corner; as a target it would take the clicks meant for
  // what is beneath it.
  fps_->set_can_target(false);
  fps_->set_visible(false);
  overlay_->add_overlay(*fps_);
  // Captures this Window. In Application, window_ is declared before debugSettings_, so it is
  // destroyed after the settings that hold this callback.
  debug.apply_ = [this](bool on) {
    fps_->set_visible(on);
    // Switching off and on again between two frames finds the old tick callback still running;
    // this keeps a second one from being added.
    if (!on || ticking_) return;
    ticking_ = true;
    window_->add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
      // The assignment's value, false, also removes the tick callback, and the cleared flag lets
      // the next switch-on add a new one.
      if (!fps_->get_visible()) return ticking_ = false;
      fps_->set_text(Glib::ustring::format(std::fixed, std::setprecision(1), clock->get_fps()));
      return true;
    });
  };
  if (debug.frameRateCounter_) debug.apply_(true);
}

void Window::setContent(std::shared_ptr<Frame> frame) {
  content_ = std::move(frame);
  if (overlay_) {
    if (content_) {
      overlay_->set_child(content_->widget());
    } else {
      overlay_->unset_child();
    }
  }
}

void Window::Activate() {
  if (window_) window_->present();
}

Application::Application() {
  g_current = this;
  // The handler is added once per process, not per Application; otherwise a second Application
  // would have each exception reported twice.
  static bool installed = false;
  if (!installed) {
    Glib::add_exception_handler(&onGlibException);
    installed = true;
  }
}

Application::~Application() {
  if (g_current == this) g_current = nullptr;
}

Application* Application::Current() {
  return g_current;
}

void Application::Exit() {
  exitRequested_ = true;
  if (auto* app = g_application_get_default()) g_application_quit(app);
}

// Handlers run inside emit, and a deferral refers to the flag in args, so it must be completed
// before its handler returns.
bool Application::suspend() {
  SuspendingEventArgs args;
  Suspending.emit(args);
  return args.SuspendingOperation.completed();
}

// Handlers get args by reference, and setting Handled there is what keeps the process alive.
void Application::dispatchUnhandled(std::exception_ptr error) {
  UnhandledExceptionEventArgs args{error, describe(error), false};
  UnhandledException.emit(args);
  if (args.Handled) return;
  writeDebugLine("unhandled error: " + args.Message);
  std::fflush(stderr);
  // Ends at once, without static destructors or atexit handlers, hence the flush before it.
  std::_Exit(EXIT_FAILURE);
}

// Only connects handlers; the callback is not called until GTK emits startup, which happens in the
// primary instance alone.
ApplicationHost::ApplicationHost(std::string appId, InitializationCallback callback)
    : gtk_(Gtk::Application::create(appId, Gio::Application::Flags::DEFAULT_FLAGS)),
      callback_(std::move(callback)) {
  gtk_->signal_startup().connect([this] {
    app_ = callback_();
    app_->window_.create(*gtk_, app_->debugSettings_);
  });
  gtk_->signal_activate().connect([this] {
    if (app_) app_->OnLaunched(LaunchActivatedEventArgs{});
  });
  gtk_->signal_shutdown().connect([this] {
    if (app_) app_->suspend();
  });
}

ApplicationHost::~ApplicationHost() = default;

int ApplicationHost::run(int argc, char** argv) {
  return gtk_->run(argc, argv);
}

// Registering emits startup, so app_ and its window exist by the time activate() launches it.
void ApplicationHost::registerAndActivate() {
  gtk_->register_application();
  activate();
}

void ApplicationHost::activate() {
  gtk_->activate();
}

bool ApiInformation::IsTypePresent(const std::string&) {
  return false;
}

StatusBar& StatusBar::GetForCurrentView() {
  static StatusBar bar;
  return bar;
}

namespace telemetry {
namespace {
// Takes the endpoint by value: the coroutine goes on after its caller has returned, when a
// reference could dangle. The session and message live in its frame for the same reason.
FireAndForget send(unsigned collectors, std::string endpoint) {
  Owned<SoupSession> session = own(soup_session_new());
  Owned<SoupMessage> message = own(soup_message_new("POST", endpoint.c_str()));
  if (!message) {
    writeDebugLine("telemetry: not an address: " + endpoint);
    co_return;
  }
  const std::string body = "{\"event\":\"start\",\"app\":\"" PELLORA_APP_ID "\",\"collectors\":" +
                           std::to_string(collectors) + "}";
  soup_message_set_request_body_from_bytes(message.get(), "application/json",
                                           own(g_bytes_new(body.data(), body.size())).get());
  auto result = co_await GAsync([&](GAsyncReadyCallback cb, gpointer data) {
    soup_session_send_and_read_async(session.get(), message.get(), G_PRIORITY_LOW, nullptr, cb,
                                     data);
  });
  // Nothing that telemetry reports is looked at: the answer and any error are dropped.
  Owned<GError> error;
  own(soup_session_send_and_read_finish(session.get(), result.get(), out(error)));
}
}  // namespace

// An empty endpoint does not count as started, so a later call with an address still sends.
// Collectors are bits: Metadata and Session together are sent as 5.
void initializeAsync(unsigned collectors, const std::string& endpoint) {
  static bool started = false;
  if (started || endpoint.empty()) return;
  started = true;
  send(collectors, endpoint);
}
}  // namespace telemetry

}  // namespace Pellora::platform
