#include "reader/ClosablePage.h"

#include "core/pure/page_names.h"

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
  if (name == "goClose" || (name == "goBack" && !web->canGoBack())) {
    frameBack();
    return;
  }
  // The next visit makes a new instance.
  if (name == "goMain") setNavigationCacheMode(platform::NavigationCacheMode::Disabled);
  if (!runCommonCommand(name)) pageCommand(name);
}

}  // namespace Pellora
