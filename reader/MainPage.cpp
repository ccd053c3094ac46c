/*
 * Fetches the forum's current addresses on a button click, saves them with the answer's HTML, and
 * offers to move on to the board index. The constructor shows the last saved answer, so the page
 * has content before any request. The web view only displays text: webStart cancels every
 * navigation that has an address and hands those the user starts to the desktop's browser.
 */
#include "reader/MainPage.h"

#include "core/build_settings.h"
#include "core/global.h"
#include "core/pure/page_names.h"
#include "core/pure/setting_keys.h"
#include "platform/debug.h"
#include "platform/dialog.h"
#include "platform/http.h"
#include "platform/launcher.h"
#include "platform/pure/regex.h"
#include "platform/settings.h"
#include "reader/app_bar.h"
#include "reader/commands.h"
#include "reader/pure/address_answer.h"
#include "reader/pure/bounds.h"

namespace Pellora {

const char* const MainPage::kHelpText =
    "<p>点击按钮获取最新地址</"
    "p><p>将随机获得3个地址，一个官方，两个追踪（IP反查询而来，有失效或者假冒可能，"
    "应以官方地址为主）</p><p>如果以上地址都不能访问，也许是您的网络环境问题，请尝试用代理访问</p>";

namespace {
const std::string kOfferNow = "获取地址成功！\n\n是否立刻转入官方免代理地址？";
const std::string kOfferAutomatic =
    "获取地址成功！\n\n是否设置客户端开启时，自动载入官方免代理地址？\n您今后也可以在<设置>"
    "中启用或取消";
}  // namespace

std::string MainPage::addressServiceEndpoint() {
  return "http://" + buildSettings().addressServiceHost + "/app/listapp.php";
}

MainPage::MainPage() {
  InitializeComponent();
  setNavigationCacheMode(platform::NavigationCacheMode::Enabled);
  // Without a saved answer only the help text shows. This text has no address, so webStart lets it
  // load.
  const std::string start = global::getSetting(settingKeys::kNewHtml).value_or("") + kHelpText;
  web->NavigationStarting.connect(sigc::mem_fun(*this, &MainPage::webStart));
  web->navigateToString(start);
}

void MainPage::InitializeComponent() {
  if (_contentLoaded) return;
  _contentLoaded = true;
  loadComponent("ms-appx:///MainPage.ui");
  Connect();
}

void MainPage::Connect() {
  goIndex = element<Gtk::Button>("goIndex");
  goSettings = element<Gtk::Button>("goSettings");
  goExit = element<Gtk::Button>("goExit");
  button = element<Gtk::Button>("button");
  web = std::make_unique<platform::WebView>(*element<Gtk::Box>("web"));
  loadingRing = element<Gtk::Spinner>("loadingRing");
  // Dressing sets each button's name from its layout id, and AppBarButton_Click dispatches on that
  // name. `button` is no app-bar command and has its own handler.
  for (auto* b : {goIndex, goSettings, goExit}) {
    dressAppBarButton(*b);
    onClick(b, &MainPage::AppBarButton_Click);
  }
  onClick(button, &MainPage::button_Click);
}

void MainPage::OnNavigatedTo(const platform::NavigationEventArgs& e) {
  Page::OnNavigatedTo(e);
}

void MainPage::AppBarButton_Click(Gtk::Button& sender) {
  const std::string name = sender.get_name();
  if (name == "goIndex") {
    frame()->Navigate(pages::kOpenIndex);
  } else {
    runSharedCommand(*this, name);
  }
}

void MainPage::button_Click(Gtk::Button&) {
  fetchAddress();
}

platform::FireAndForget MainPage::fetchAddress() {
  auto& localSettings = platform::LocalSettings::current();
  loadingRing->start();
  // Stays insensitive until the coroutine's last line, dialog included, so that a second click
  // cannot start another request meanwhile.
  button->set_sensitive(false);
  std::string html;
  try {
    platform::HttpClient client(kMaxAddressAnswerBytes);
    std::vector<std::pair<std::string, std::string>> form;
    form.emplace_back("a", "get");
    form.emplace_back("system", "uwp");
    form.emplace_back("v", "1.0");
    std::string endpoint = addressServiceEndpoint();
    platform::HttpResponse response =
        co_await client.postForm(std::move(endpoint), std::move(form));
    html = response.text();
  } catch (const std::exception& e) {
    // A failed request goes no further than the log here: `html` stays empty and is put to the
    // same pattern as a real answer.
    platform::writeDebugLine(std::string("address request failed: ") + e.what());
  }

  static const platform::Regex pattern(kAddressAnswerPattern);
  const auto match = pattern.firstMatch(html);
  if (!match) {
    web->navigateToString("获取失败");
  } else {
    // Saved only after a match, so an answer that does not fit leaves the earlier addresses and
    // HTML in place.
    localSettings.insert(settingKeys::kPrivateUrl, std::string(match->group("privateUrl")));
    localSettings.insert(settingKeys::kMainUrl, std::string(match->group("url")));
    localSettings.insert(settingKeys::kNewHtml, html);
    web->navigateToString(html);
    // Only the presence of the setting counts, not its value. It picks the wording: set gives
    // kOfferNow with "确定", unset gives kOfferAutomatic with "设置". Either first button has id 0 and
    // leads to the same steps below.
    const bool autoUrl = global::getSetting(settingKeys::kAutoUrl).has_value();
    std::string content = autoUrl ? kOfferNow : kOfferAutomatic;
    std::string first = autoUrl ? "确定" : "设置";
    platform::MessageDialog dialog(std::move(content));
    dialog.commands.push_back(platform::UICommand{std::move(first), 0});
    dialog.commands.push_back(platform::UICommand{std::string("取消"), 1});
    const std::optional<platform::UICommand> chosen = co_await dialog.ShowAsync();
    // Cancel (id 1) and a dialog that gives no choice both stay on this page.
    if (chosen && chosen->id == 0) {
      // Awaited so that a failed save is reported before the page is left; the failure does not
      // stop the move to the index.
      platform::SaveResult saved = co_await localSettings.insert(settingKeys::kAutoUrl, "1");
      if (!saved.ok()) co_await global::showWithOk(global::kSettingNotSavedText + saved.message());
      if (frame()) frame()->Navigate(pages::kOpenIndex);
    }
  }
  loadingRing->stop();
  button->set_sensitive(true);
}

void MainPage::webStart(platform::NavigationStartingEventArgs& args) {
  if (!args.uri) return;
  // Cancelled before the cause is looked at, so the view keeps its text either way. A tapped link
  // goes on to the launcher; a refresh tag in the answer ends at the log line.
  args.cancel = true;
  // The saved answer comes over plain HTTP: what it starts by itself opens no browser.
  if (args.byContent) {
    platform::writeDebugLine("address page: navigation to " + *args.uri +
                             " started by the page itself, cancelled");
    return;
  }
  platform::Launcher::launchAndForget(*args.uri);  // a failed launch shows nothing
}

}  // namespace Pellora
