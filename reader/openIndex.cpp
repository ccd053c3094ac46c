/*
 * Builds the board index from a packaged template and sends the links followed from it to the
 * right place. loadIndex reads the template, checks the host, sets the cookies and hands the
 * finished text to the web view; starting, a new navigation, the goIndex button and index.php
 * links all lead to it. Other links pass through webStart, which hands board addresses to the list
 * page through a stored setting.
 */
#include "reader/openIndex.h"

#include <algorithm>

#include "core/global.h"
#include "core/pure/forum_host.h"
#include "core/pure/page_names.h"
#include "core/pure/setting_keys.h"
#include "platform/application.h"
#include "platform/network.h"
#include "platform/pure/text.h"
#include "platform/settings.h"
#include "platform/storage.h"
#include "reader/pure/index_html.h"

namespace Pellora {

const char* const openIndex::kTemplateFailedText = "<p>首页载入失败：找不到版块首页文件</p>";
const char* const openIndex::kBadHostText = "<p>首页载入失败：论坛地址无效，请在地址页重新获取</p>";

openIndex::openIndex() {
  InitializeComponent();
  setNavigationCacheMode(platform::NavigationCacheMode::Enabled);
  loadingBar->set_visible(true);
  web->NavigationStarting.connect(sigc::mem_fun(*this, &openIndex::webStart));
  web->DOMContentLoaded.connect(sigc::mem_fun(*this, &openIndex::webLoaded));
}

void openIndex::OnStarted() {
  loadIndex();
}

void openIndex::InitializeComponent() {
  if (_contentLoaded) return;
  _contentLoaded = true;
  loadComponent("ms-appx:///openIndex.ui");
  Connect();
}

void openIndex::Connect() {
  connectAppBar();
  goIndex = appBarButton("goIndex");
}

void openIndex::OnNavigatedTo(const platform::NavigationEventArgs& e) {
  // Coming back keeps the index as it was left, since the page is cached; a new navigation builds
  // it again.
  if (e.NavigationMode == platform::NavigationMode::New) loadIndex();
}

platform::FireAndForget openIndex::loadIndex() {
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

  const std::string host = global::currentForumHost();
  const std::optional<std::string> domain = cookieDomain(host);
  // A host without a usable cookie domain stops here, before any cookie is set or the host is
  // written into the page.
  if (!domain) {
    web->navigateToString(kBadHostText);
    co_return;
  }

  const std::string address = forumAddress(host);
  platform::CookieManager cookies;
  cookies.setCookie({"ismob", *domain, "/", "1"});
  if (global::getSetting(settingKeys::kDisAvatar))
    cookies.setCookie({"hiddenface", *domain, "/", "1"});
  // Asked for the full address, so the sign-in test sees the cookies that apply to this host; a
  // name that merely contains "winduser" is enough.
  const std::vector<platform::HttpCookie> stored = co_await cookies.getCookies(address);
  const bool signedIn = std::any_of(stored.begin(), stored.end(), [](const auto& cookie) {
    return platform::contains(cookie.name, "winduser");
  });
  web->navigateToString(indexHtml(text, host, signedIn));
}

void openIndex::webStart(platform::NavigationStartingEventArgs& args) {
  const std::optional<std::string> uri = routedAddress(args);
  if (!uri) return;
  if (platform::contains(*uri, "index.php")) {
    // The forum's own index is replaced by the packaged one, so its load is cancelled.
    args.cancel = true;
    loadIndex();
  } else if (platform::contains(*uri, "login.php")) {
    // the forum's sign-in page loads here
  } else {
    args.cancel = true;
    loadingBar->set_visible(false);
    // Stored before navigating, because the list page takes its address from this setting and not
    // from a navigation parameter.
    platform::LocalSettings::current().insert(settingKeys::kOpenListUrl, *uri);
    frame()->Navigate(pages::kOpenList);
  }
}

void openIndex::webLoaded() {
  loadingBar->set_visible(false);
}

void openIndex::AppBarButton_Click(Gtk::Button& sender) {
  const std::string name = sender.get_name();
  if (name == "goIndex") {
    loadIndex();
  } else {
    runCommonCommand(name);
  }
}

}  // namespace Pellora
