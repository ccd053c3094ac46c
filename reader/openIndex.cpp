#include "reader/openIndex.h"

#include "reader/loading_bar.h"

#include "platform/application.h"
#include "platform/network.h"
#include "platform/pure/text.h"
#include "platform/pure/uri_text.h"
#include "platform/settings.h"
#include "platform/storage.h"
#include "reader/pure/forum_host.h"
#include "shell/App.h"
#include "shell/global.h"

namespace Pellora {

const char* const openIndex::kTemplateFailedText = "<p>首页载入失败：找不到版块首页文件</p>";
const char* const openIndex::kBadHostText = "<p>首页载入失败：论坛地址无效，请在地址页重新获取</p>";

openIndex::openIndex() {
  InitializeComponent();
  setNavigationCacheMode(platform::NavigationCacheMode::Enabled);
  loadingBar->set_visible(true);
  web->NavigationStarting.connect(sigc::mem_fun(*this, &openIndex::webStart));
  web->DOMContentLoaded.connect(sigc::mem_fun(*this, &openIndex::webLoaded));
  loadIndex();
}

void openIndex::InitializeComponent() {
  if (_contentLoaded) return;
  _contentLoaded = true;
  loadComponent("ms-appx:///openIndex.ui");
  Connect();
}

void openIndex::Connect() {
  goBack = element<Gtk::Button>("goBack");
  goForward = element<Gtk::Button>("goForward");
  goIndex = element<Gtk::Button>("goIndex");
  goFav = element<Gtk::Button>("goFav");
  goSettings = element<Gtk::Button>("goSettings");
  goMain = element<Gtk::Button>("goMain");
  goExit = element<Gtk::Button>("goExit");
  web = std::make_unique<platform::WebView>(*element<Gtk::Box>("web"));
  loadingBar = element<Gtk::ProgressBar>("loadingBar");
  pulseWhileShown(*loadingBar);
  for (auto* b : {goBack, goForward, goIndex, goFav, goSettings, goMain, goExit})
    onClick(b, &openIndex::AppBarButton_Click);
}

void openIndex::OnNavigatedTo(const platform::NavigationEventArgs& e) {
  if (e.NavigationMode == platform::NavigationMode::New) loadIndex();
}

platform::FireAndForget openIndex::loadIndex() {
  const std::weak_ptr<char> alive = alive_;
  std::shared_ptr<Page> self = weak_from_this().lock();

  std::string text;
  bool read = true;
  try {
    text = co_await platform::readPackagedTextAsync("ms-appx:///index.html");
  } catch (const std::exception&) {
    read = false;
  }
  if (!read) {
    web->navigateToString(kTemplateFailedText);
    co_return;
  }

  const std::string host =
      currentForumHost(global::getSetting, App::current().buildSettings().defaultForumHost);
  text = platform::replaceAll(text, "</head>", "<base href='http://" + host + "/'></head>");
  const std::string address = forumAddress(host);
  const std::optional<std::string> domain = cookieDomain(host);
  if (!domain) {
    web->navigateToString(kBadHostText);
    co_return;
  }

  platform::CookieManager cookies;
  cookies.setCookie({"ismob", *domain, "/", "1"});
  if (global::getSetting("disAvatar")) cookies.setCookie({"hiddenface", *domain, "/", "1"});
  const std::vector<platform::HttpCookie> stored = co_await cookies.getCookies(address);
  if (alive.expired()) co_return;
  if (!self) self = shared_from_this();
  for (const auto& cookie : stored) {
    if (platform::contains(cookie.name, "winduser"))
      text = platform::replaceAll(text, "var winduser = ''", "var winduser = '1'");
  }
  web->navigateToString(text);
}

void openIndex::webStart(platform::NavigationStartingEventArgs& args) {
  loadingBar->set_visible(true);
  if (!args.uri) return;
  const std::string uri = platform::displayUriText(*args.uri);
  if (platform::contains(uri, "index.php")) {
    args.cancel = true;
    loadIndex();
  } else if (platform::contains(uri, "login.php")) {
    // the forum's sign-in page loads here
  } else {
    args.cancel = true;
    loadingBar->set_visible(false);
    platform::LocalSettings::current().insert("openListUrl", uri);
    frame()->Navigate("Pellora.openList");
  }
}

void openIndex::webLoaded() {
  loadingBar->set_visible(false);
}

void openIndex::AppBarButton_Click(Gtk::Button& sender) {
  const std::string name = sender.get_name();
  if (name == "goBack") {
    if (web->canGoBack()) web->goBack();
  } else if (name == "goForward") {
    if (web->canGoForward()) web->goForward();
  } else if (name == "goIndex") {
    loadIndex();
  } else if (name == "goFav") {
    frame()->Navigate("Pellora.favorite");
  } else if (name == "goSettings") {
    frame()->Navigate("Pellora.settings");
  } else if (name == "goMain") {
    frame()->Navigate("Pellora.MainPage");
  } else if (name == "goExit") {
    platform::Application::Current()->Exit();
  }
}


}  // namespace Pellora
