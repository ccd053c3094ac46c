/*
 * Decides which thread address a visit opens and handles the navigation events that thread pages
 * have in common. OnNavigatedTo picks an address, setThisUri checks and stores it in thisUri, and
 * the derived page's openThreadAddress shows it from there. Later events from the web view end the
 * loading bar, open pictures in the viewer or leave for the board.
 */
#include "reader/ThreadPageBase.h"

#include "core/global.h"
#include "core/pure/navigation_parameter.h"
#include "core/pure/page_names.h"
#include "core/pure/setting_keys.h"
#include "platform/pure/address.h"
#include "platform/pure/text.h"
#include "platform/pure/uri_text.h"
#include "reader/pure/address_case.h"

namespace Pellora {
namespace {

// Whether the escaped text is an absolute address with a host.
bool hasHost(const std::string& escaped) {
  const auto parsed = platform::parseAddress(escaped, platform::AddressText::Escaped);
  return parsed && !parsed->host.empty();
}

}  // namespace

const char* const ThreadPageBase::kNoAddressText =
    "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"></head>"
    "<body><p>没有可以打开的帖子地址。</p></body></html>";

void ThreadPageBase::connectThreadElements() {
  connectClosableElements();
  // The lookup works on a button the layout holds; connectClosableElements has already dressed it
  // with the name that the click handler reads.
  goAddFav = appBarButton("goAddFav");
}

void ThreadPageBase::startThreadPage() {
  setNavigationCacheMode(platform::NavigationCacheMode::Enabled);
  loadingBar->set_visible(true);
  // The handlers are virtual where pages differ, so the derived page's webStart and webLoaded run.
  // `web` must exist by now.
  web->NavigationStarting.connect(sigc::mem_fun(*this, &ThreadPageBase::webStart));
  web->NavigationCompleted.connect(sigc::mem_fun(*this, &ThreadPageBase::webLoaded));
  web->NewWindowRequested.connect(sigc::mem_fun(*this, &ThreadPageBase::webImage));
}

void ThreadPageBase::OnNavigatedTo(const platform::NavigationEventArgs& e) {
  // True on the first visit only. A first visit with a "url" opens it, one without falls back to
  // the saved setting. A later visit opens something only if its mode is New and it brings a
  // "url".
  const bool isNew = !std::exchange(navigatedBefore_, true);
  std::optional<std::string> address;
  if (auto url = navigationUrl(e.Parameter);
      url && (isNew || e.NavigationMode == platform::NavigationMode::New)) {
    address = std::move(url);
  } else if (isNew) {
    address = global::getSetting(settingKeys::kOpenThreadUrl);
  } else {
    return;  // back at a kept page: it shows what it showed
  }
  if (!address || !setThisUri(*address)) {
    web->navigateToString(kNoAddressText);
    return;
  }
  // On a kept page the bar was hidden when the previous load completed.
  loadingBar->set_visible(true);
  openThreadAddress();
}

bool ThreadPageBase::setThisUri(const std::string& text) {
  const std::string escaped = platform::absoluteUriText(text);
  if (!hasHost(escaped)) return false;
  // Scheme and host in lower case, as the web view gives them: the favourites find the host.
  thisUri = normalizedAddress(escaped);
  return true;
}

void ThreadPageBase::webLoaded(bool) {
  loadingBar->set_visible(false);
}

void ThreadPageBase::webImage(platform::NewWindowRequestedEventArgs& args) {
  const std::string text = platform::absoluteUriText(args.uri);
  // Any other address leaves `handled` false and so goes to the desktop's browser.
  if (!platform::contains(text, "action=image&url=")) return;
  NavigationParameter parameter;
  // The whole request address is passed on, not just the part after "url=".
  parameter["url"] = text;
  if (frame()) frame()->Navigate(pages::kOpenImage, std::any(parameter));
  args.handled = true;
}

bool ThreadPageBase::leaveOnBoardLink(platform::NavigationStartingEventArgs& args,
                                      const std::string& displayText) {
  if (!platform::contains(displayText, "index.php") &&
      !platform::contains(displayText, "thread0806.php"))
    return false;
  args.cancel = true;
  // The cancelled navigation raises no NavigationCompleted, so webLoaded will not hide the bar for
  // it.
  loadingBar->set_visible(false);
  frameBack();
  return true;
}

void ThreadPageBase::pageCommand(const std::string& name) {
  if (name == "goRefresh")
    refreshCommand();
  else if (name == "goAddFav")
    addFavCommand();
}

}  // namespace Pellora
