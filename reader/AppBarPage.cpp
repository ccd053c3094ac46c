/*
 * Takes the shared elements out of a loaded layout and runs the commands and first routing step
 * common to forum pages. connectAppBar must run first, since the other methods use the `web` and
 * `loadingBar` it sets.
 */
#include "reader/AppBarPage.h"

#include "platform/pure/uri_text.h"
#include "reader/app_bar.h"
#include "reader/commands.h"
#include "reader/loading_bar.h"

namespace Pellora {

void AppBarPage::connectAppBar() {
  // The lookups below need this first: it creates buttons such as "goBack" and exposes them under
  // their names.
  buildAppBar(*element<Gtk::Box>("appBar"), [this](const std::string& name, Gtk::Widget& button) {
    exposeElement(name, button);
  });
  goBack = appBarButton("goBack");
  goForward = appBarButton("goForward");
  goFav = appBarButton("goFav");
  goSettings = appBarButton("goSettings");
  goMain = appBarButton("goMain");
  goExit = appBarButton("goExit");
  web = std::make_unique<platform::WebView>(*element<Gtk::Box>("web"));
  loadingBar = element<Gtk::ProgressBar>("loadingBar");
  pulseWhileShown(*loadingBar);
}

Gtk::Button* AppBarPage::appBarButton(const std::string& name) {
  auto* button = element<Gtk::Button>(name);
  onClick(button, &AppBarPage::AppBarButton_Click);
  return button;
}

std::optional<std::string> AppBarPage::routedAddress(
    const platform::NavigationStartingEventArgs& args) {
  // A cancelled navigation raises no NavigationCompleted, so a caller that cancels has to hide the
  // bar itself or start another load.
  loadingBar->set_visible(true);
  if (!args.uri) return std::nullopt;
  return platform::displayUriText(*args.uri);
}

bool AppBarPage::runCommonCommand(const std::string& name) {
  // True even when the history has no further step: the name counts as handled.
  if (name == "goBack") {
    if (web->canGoBack()) web->goBack();
  } else if (name == "goForward") {
    if (web->canGoForward()) web->goForward();
  } else {
    return runSharedCommand(*this, name);
  }
  return true;
}

}  // namespace Pellora
