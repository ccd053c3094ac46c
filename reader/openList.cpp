/*
 * Shows a board's list page at the address kept in the settings, and picks out the links that lead
 * elsewhere. The constructor opens the stored board and OnNavigatedTo opens it again on later new
 * navigations, so whoever navigates here must store the address first. In webStart, index links go
 * back and thread links go to the thread page; other addresses, such as further list pages, load
 * in place.
 */
#include "reader/openList.h"

#include <utility>

#include "core/global.h"
#include "core/pure/setting_keys.h"
#include "platform/pure/address.h"
#include "platform/pure/text.h"
#include "platform/pure/uri_text.h"
#include "platform/settings.h"

namespace Pellora {
namespace {

// Whether the text is an absolute address: a scheme, and for http and https a host after "//".
bool formsAddress(const std::string& text) {
  const auto parts = platform::splitAddress(text);
  if (!parts) return false;
  return !platform::isWebScheme(parts->scheme) || !parts->host.empty();
}

}  // namespace

const char* const openList::kNoAddressText = "<p>版块地址无效，无法打开列表</p>";

openList::openList() {
  InitializeComponent();
  setNavigationCacheMode(platform::NavigationCacheMode::Enabled);
  loadingBar->set_visible(true);
  web->NavigationStarting.connect(sigc::mem_fun(*this, &openList::webStart));
  web->DOMContentLoaded.connect(sigc::mem_fun(*this, &openList::webLoaded));
  openStoredBoard();
}

void openList::OnNavigatedTo(const platform::NavigationEventArgs& e) {
  // The first visit shows what the constructor opened; coming back shows what was shown.
  const bool before = std::exchange(navigatedBefore_, true);
  // Without the first-visit test the board would be loaded twice, once by the constructor and once
  // here.
  if (before && e.NavigationMode == platform::NavigationMode::New) openStoredBoard();
}

void openList::openStoredBoard() {
  const std::string url = global::getSetting(settingKeys::kOpenListUrl).value_or("");
  if (formsAddress(url))
    web->navigate(platform::absoluteUriText(url));
  else
    web->navigateToString(kNoAddressText);
}

void openList::InitializeComponent() {
  if (_contentLoaded) return;
  _contentLoaded = true;
  loadComponent("ms-appx:///openList.ui");
  Connect();
}

void openList::Connect() {
  connectClosableElements();
}

void openList::webStart(platform::NavigationStartingEventArgs& args) {
  const std::optional<std::string> uri = routedAddress(args);
  if (!uri) return;
  // Tested first, so an address holding both "index.php" and ".html" goes back instead of opening
  // as a thread.
  if (platform::contains(*uri, "index.php")) {
    args.cancel = true;
    loadingBar->set_visible(false);
    frameBack();
  } else if (platform::contains(*uri, "read.php") || platform::contains(*uri, ".html")) {
    args.cancel = true;
    loadingBar->set_visible(false);
    // The address must be in the settings before Navigate creates or revives the thread page.
    platform::LocalSettings::current().insert(settingKeys::kOpenThreadUrl, *uri);
    frame()->Navigate(global::threadPage());
  }
}

void openList::webLoaded() {
  loadingBar->set_visible(false);
}

void openList::pageCommand(const std::string& name) {
  if (name == "goRefresh") web->refresh();
}

}  // namespace Pellora
