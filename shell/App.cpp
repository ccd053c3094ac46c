/*
 * Starts the program and brings up its first page. Program::Main gives the host a factory that
 * builds App, whose constructor keeps the build settings, clears interrupted saves, starts
 * telemetry and connects the handlers. OnLaunched then puts a Frame in the window and navigates to
 * a page chosen from the settings. The frame turns that page name into an object through
 * createPage, which asks the TypeProvider.
 */
#include "shell/App.h"

#include "assets/resources.h"
#include "core/global.h"
#include "core/pure/page_names.h"
#include "core/pure/setting_keys.h"
#include "platform/debug.h"
#include "platform/settings.h"
#include "platform/storage.h"

namespace Pellora {

// The function static makes repeated calls register the resources once; the comma expression only
// gives it a value to hold.
void registerResources() {
  static const bool registered = (pellora_register_resource(), true);
  (void)registered;
}

App::App(BuildSettings settings) {
  // Comes first because the telemetry call below already reads buildSettings().
  useBuildSettings(std::move(settings));
  registerResources();
  // What killed saves left behind; only the first instance of the program gets here.
  for (const std::string& folder : {platform::configFolderPath(), platform::localFolderPath()})
    platform::removeInterruptedSaves(folder);
  platform::telemetry::initializeAsync(platform::telemetry::Metadata | platform::telemetry::Session,
                                       buildSettings().telemetryEndpoint);
  InitializeComponent();
  Suspending.connect(sigc::mem_fun(*this, &App::OnSuspending));
}

// The flag keeps a second call from connecting the handlers again, which would write each binding
// failure twice.
void App::InitializeComponent() {
  if (_contentLoaded) return;
  _contentLoaded = true;
  debugSettings().BindingFailed.connect(
      [](platform::BindingFailedEventArgs& e) { platform::writeDebugLine(e.Message); });
  UnhandledException.connect([](platform::UnhandledExceptionEventArgs&) {
    if (platform::isDebuggerPresent()) platform::breakIntoDebugger();
  });
}

// Nothing is saved at suspension, so the deferral is completed at once.
void App::OnSuspending(platform::SuspendingEventArgs& e) {
  auto deferral = e.SuspendingOperation.GetDeferral();
  deferral.Complete();
}

void App::OnLaunched(const platform::LaunchActivatedEventArgs& e) {
  if (platform::isDebuggerPresent()) debugSettings().setEnableFrameRateCounter(true);

  // A window that already has a frame with a page keeps both; such a launch only activates the
  // window.
  auto rootFrame = window().Content();

  if (platform::ApiInformation::IsTypePresent("Windows.UI.ViewManagement.StatusBar")) {
    auto& statusBar = platform::StatusBar::GetForCurrentView();
    statusBar.BackgroundColor = platform::Color{100, 15, 120, 132};
    statusBar.BackgroundOpacity = 1.0;
    statusBar.ForegroundColor = platform::Colors::White;
  }

  if (!rootFrame) {
    rootFrame = std::make_shared<platform::Frame>(
        [this](const std::string& name) { return createPage(name); });
    rootFrame->NavigationFailed.connect(sigc::mem_fun(*this, &App::OnNavigationFailed));
    window().setContent(rootFrame);
  }

  if (!rootFrame->Content()) {
    // The lock page wins over the automatic address. A removed password is stored as "", which
    // getSetting reports as missing, so the lock is then skipped. The lock page repeats the
    // kAutoUrl choice once it is passed.
    const char* first = global::getSetting(settingKeys::kPassword)  ? pages::kPassword
                        : global::getSetting(settingKeys::kAutoUrl) ? pages::kOpenIndex
                                                                    : pages::kMainPage;
    rootFrame->Navigate(first, e.Arguments);
  }

  window().Activate();
}

void App::OnNavigationFailed(platform::NavigationFailedEventArgs& e) {
  throw std::runtime_error("Failed to load Page " + e.SourcePageType);
}

// The provider is made at the first lookup. The pointer leads into its map, so it stays valid as
// long as the App does; an unknown name gives nullptr, which createPage passes on as an empty
// page.
const XamlType* App::GetXamlType(const std::string& fullName) {
  if (!_provider) _provider = std::make_unique<TypeProvider>();
  return _provider->GetXamlTypeByName(fullName);
}

const XamlType* App::GetXamlType(std::type_index type) {
  if (!_provider) _provider = std::make_unique<TypeProvider>();
  return _provider->GetXamlTypeByType(type);
}

std::shared_ptr<platform::Page> App::createPage(const std::string& fullName) {
  const XamlType* type = GetXamlType(fullName);
  return type ? type->ActivateInstance() : nullptr;
}

int Program::Main(int argc, char** argv) {
  (void)argc;
  // The start callback is made once; the arguments are not the application's business.
  static const platform::ApplicationHost::InitializationCallback callback = [] {
    return std::make_unique<App>(BuildSettings::fromBuild());
  };
  platform::ApplicationHost host(PELLORA_APP_ID, callback);
  char* args[] = {argv[0], nullptr};
  return host.run(1, args);
}

}  // namespace Pellora
