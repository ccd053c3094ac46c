#include "reader/ThreadPageBase.h"

#include <glib.h>

#include "platform/application.h"
#include "platform/pure/text.h"
#include "platform/pure/uri_text.h"
#include "reader/pure/navigation_parameter.h"
#include "shell/global.h"

namespace Pellora {
namespace {

struct AbsoluteAddress {
  std::string text;
  std::string host;
};

// The absolute text of an address with a scheme and a host; nothing for anything else.
std::optional<AbsoluteAddress> absoluteAddress(const std::string& text) {
  const std::string escaped = platform::absoluteUriText(text);
  GUri* uri = g_uri_parse(escaped.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return std::nullopt;
  const char* host = g_uri_get_host(uri);
  std::optional<AbsoluteAddress> address;
  if (host && *host) address = AbsoluteAddress{escaped, host};
  g_uri_unref(uri);
  return address;
}

}  // namespace

const char* const ThreadPageBase::kNoAddressText =
    "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"></head>"
    "<body><p>没有可以打开的帖子地址。</p></body></html>";

void ThreadPageBase::connectThreadElements() {
  goBack = element<Gtk::Button>("goBack");
  goForward = element<Gtk::Button>("goForward");
  goClose = element<Gtk::Button>("goClose");
  goRefresh = element<Gtk::Button>("goRefresh");
  goAddFav = element<Gtk::Button>("goAddFav");
  goFav = element<Gtk::Button>("goFav");
  goSettings = element<Gtk::Button>("goSettings");
  goMain = element<Gtk::Button>("goMain");
  goExit = element<Gtk::Button>("goExit");
  web = std::make_unique<platform::WebView>(*element<Gtk::Box>("web"));
  loadingBar = element<Gtk::ProgressBar>("loadingBar");
  for (auto* b :
       {goBack, goForward, goClose, goRefresh, goAddFav, goFav, goSettings, goMain, goExit})
    onClick(b, &ThreadPageBase::AppBarButton_Click);
  pulseWhileShown(*loadingBar);
}

void ThreadPageBase::startThreadPage() {
  setNavigationCacheMode(platform::NavigationCacheMode::Enabled);
  loadingBar->set_visible(true);
  web->NavigationStarting.connect(sigc::mem_fun(*this, &ThreadPageBase::webStart));
  web->NavigationCompleted.connect(sigc::mem_fun(*this, &ThreadPageBase::webLoaded));
  web->NewWindowRequested.connect(sigc::mem_fun(*this, &ThreadPageBase::webImage));
}

void ThreadPageBase::OnNavigatedTo(const platform::NavigationEventArgs& e) {
  const bool isNew = !std::exchange(navigatedBefore_, true);
  std::optional<std::string> address;
  if (auto url = navigationUrl(e.Parameter);
      url && (isNew || e.NavigationMode == platform::NavigationMode::New)) {
    address = std::move(url);
  } else if (isNew) {
    address = global::getSetting("openThreadUrl");
  } else {
    return;  // back at a kept page: it shows what it showed
  }
  if (!address || !setThisUri(*address)) {
    web->navigateToString(kNoAddressText);
    return;
  }
  loadingBar->set_visible(true);
  openThreadAddress();
}

bool ThreadPageBase::setThisUri(const std::string& text) {
  auto address = absoluteAddress(text);
  if (!address) return false;
  thisUri = std::move(address->text);
  thisUriHost = std::move(address->host);
  return true;
}

void ThreadPageBase::webLoaded(bool) {
  loadingBar->set_visible(false);
}

void ThreadPageBase::webImage(platform::NewWindowRequestedEventArgs& args) {
  const std::string text = platform::absoluteUriText(args.uri);
  if (!platform::contains(text, "action=image&url=")) return;
  NavigationParameter parameter;
  parameter["url"] = text;
  if (frame()) frame()->Navigate("Pellora.openImage", std::any(parameter));
  args.handled = true;
}

bool ThreadPageBase::leaveOnBoardLink(platform::NavigationStartingEventArgs& args,
                                      const std::string& displayText) {
  if (!platform::contains(displayText, "index.php") &&
      !platform::contains(displayText, "thread0806.php"))
    return false;
  args.cancel = true;
  loadingBar->set_visible(false);
  frameBack();
  return true;
}

void ThreadPageBase::frameBack() {
  setNavigationCacheMode(platform::NavigationCacheMode::Disabled);
  web->navigateToString("");
  if (frame()) frame()->GoBack();
}

void ThreadPageBase::AppBarButton_Click(Gtk::Button& sender) {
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
  } else if (name == "goRefresh") {
    refreshCommand();
  } else if (name == "goAddFav") {
    addFavCommand();
  } else if (name == "goFav") {
    frame()->Navigate("Pellora.favorite");
  } else if (name == "goSettings") {
    frame()->Navigate("Pellora.settings");
  } else if (name == "goMain") {
    setNavigationCacheMode(platform::NavigationCacheMode::Disabled);
    frame()->Navigate("Pellora.MainPage");
  } else if (name == "goExit") {
    platform::Application::Current()->Exit();
  }
}

}  // namespace Pellora
