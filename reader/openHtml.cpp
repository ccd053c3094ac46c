#include "reader/openHtml.h"

#include "favourites/addFav.h"
#include "platform/http.h"
#include "platform/pure/address.h"
#include "platform/pure/text.h"
#include "reader/pure/bounds.h"
#include "reader/pure/rewrite.h"

namespace Pellora {
namespace {

// Scheme, host and port of the thread address, for the base element of the rewritten page.
ThreadOrigin originOf(const std::string& uri) {
  ThreadOrigin origin;
  const auto parsed = platform::parseAddress(uri, platform::AddressText::Escaped);
  if (!parsed) return origin;
  origin.scheme = parsed->scheme;
  origin.host = parsed->host;
  // An IPv6 literal keeps its brackets in an address.
  if (origin.host.find(':') != std::string::npos) origin.host = "[" + origin.host + "]";
  if (parsed->port > 0) origin.port = parsed->port;
  return origin;
}

}  // namespace

const char* const openHtml::kFailedText = "页面载入出错";

openHtml::openHtml() {
  InitializeComponent();
  startThreadPage();
}

void openHtml::InitializeComponent() {
  if (_contentLoaded) return;
  _contentLoaded = true;
  loadComponent("ms-appx:///openHtml.ui");
  Connect();
}

void openHtml::Connect() {
  connectThreadElements();
  loadingText = element<Gtk::Label>("loadingText");
}

void openHtml::openThreadAddress() {
  readHtml(thisUri);
}

void openHtml::webStart(platform::NavigationStartingEventArgs& args) {
  const std::optional<std::string> text = routedAddress(args);
  if (!text) return;  // our own text: a fetched thread, the failure text, or ""
  // Thread links first: an address with both "read.php" and "index.php" stays here.
  if (platform::contains(*text, "read.php") || platform::contains(*text, ".html")) {
    args.cancel = true;
    readHtml(*args.uri);
    return;
  }
  // Everything else but the board links loads in place, as the forum sent it.
  leaveOnBoardLink(args, *text);
}

void openHtml::webLoaded(bool success) {
  ThreadPageBase::webLoaded(success);
  loadingText->set_visible(false);
}

void openHtml::refreshCommand() {
  readHtml(thisUri);
}

void openHtml::addFavCommand() {
  addFav();
}

platform::FireAndForget openHtml::readHtml(std::string uri) {
  loadingText->set_visible(true);
  if (setThisUri(uri)) {
    uri = thisUri;
  } else {
    // Kept all the same, so that a refresh tries it again; the fetch below fails on it.
    thisUri = uri;
  }
  try {
    std::string text;
    {
      platform::HttpClient client(kMaxThreadPageBytes);
      client.useCookies = false;
      // The status is not looked at: an error page's body is shown like a thread.
      platform::HttpResponse response = co_await client.get(uri);
      // The forum writes UTF-8 whatever its headers name.
      text = response.text(std::string("UTF-8"));
    }
    web->navigateToString(rewriteHtml(text, originOf(uri)));
  } catch (const std::exception& e) {
    web->navigateToString(std::string(kFailedText) + e.what());
  }
}

platform::FireAndForget openHtml::addFav() {
  return addFavourite(shared_from_this(), *web, thisUri, true);
}

}  // namespace Pellora
