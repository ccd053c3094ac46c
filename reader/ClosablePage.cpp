#include "reader/ClosablePage.h"

#include "platform/application.h"

namespace Pellora {

void ClosablePage::connectClosableElements() {
  connectAppBar();
  goClose = appBarButton("goClose");
  goRefresh = appBarButton("goRefresh");
}

void ClosablePage::frameBack() {
  // No hold on the page here: the frame keeps a page it leaves alive until the loop is idle.
  setNavigationCacheMode(platform::NavigationCacheMode::Disabled);
  web->navigateToString("");
  if (frame()) frame()->GoBack();
}

void ClosablePage::AppBarButton_Click(Gtk::Button& sender) {
  const std::string name = sender.get_name();
  if (name == "goBack") {
    if (web->canGoBack())
      web->goBack();
    else
      frameBack();
  } else if (name == "goForward") {
    if (web->canGoForward()) web->goForward();
  } else if (name == "goClose") {
    frameBack();
  } else if (name == "goFav") {
    frame()->Navigate("Pellora.favorite");
  } else if (name == "goSettings") {
    frame()->Navigate("Pellora.settings");
  } else if (name == "goMain") {
    setNavigationCacheMode(platform::NavigationCacheMode::Disabled);
    frame()->Navigate("Pellora.MainPage");
  } else if (name == "goExit") {
    platform::Application::Current()->Exit();
  } else {
    pageCommand(name);
  }
}

}  // namespace Pellora
