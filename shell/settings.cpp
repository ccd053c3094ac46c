/*
 * Shows the stored switches and writes each change back, and sets or removes the app-lock
 * password. Switch changes meet in settingsChanged, which starts storeSwitch when the store
 * differs and passes the avatar choice on as a cookie. Writes are awaited in coroutines that
 * report a failure in a message box.
 */
#include "shell/settings.h"

#include <glibmm/main.h>

#include "core/global.h"
#include "core/navigation.h"
#include "core/pure/forum_host.h"
#include "core/pure/setting_keys.h"
#include "platform/debug.h"
#include "platform/dialog.h"
#include "platform/network.h"
#include "platform/settings.h"
#include "shell/password_hash.h"

namespace Pellora {

settings::settings() {
  InitializeComponent();
}

void settings::InitializeComponent() {
  if (_contentLoaded) return;
  _contentLoaded = true;
  loadComponent("ms-appx:///settings.ui");
  Connect();
}

void settings::Connect() {
  backAppBar = element<Gtk::Button>("backAppBar");
  backPage = element<Gtk::Button>("backPage");
  pivot_Main = element<Gtk::Stack>("pivot_Main");
  web = std::make_unique<platform::WebView>(*element<Gtk::Box>("web"));
  passwordBox = element<Gtk::PasswordEntry>("passwordBox");
  passwordBox1 = element<Gtk::PasswordEntry>("passwordBox1");
  passwordSubmit = element<Gtk::Button>("passwordSubmit");
  autoUrl = element<Gtk::Switch>("autoUrl");
  autoUrlZeph = element<Gtk::Switch>("autoUrlZeph");
  disAvatar = element<Gtk::Switch>("disAvatar");
  disPic = element<Gtk::Switch>("disPic");

  onClick(backAppBar, &settings::goBack);
  onClick(backPage, &settings::goBack);
  pivot_Main->property_visible_child().signal_changed().connect(
      sigc::mem_fun(*this, &settings::pivot_Main_SelectionChanged));
  // Loaded happens once: the box's first showing, when its tab is first selected.
  passwordLoaded_ =
      passwordBox->signal_map().connect(sigc::mem_fun(*this, &settings::password_Loaded));
  passwordSubmit->signal_clicked().connect(sigc::track_obj([this] { goPassword(); }, *this));
  // Each slot copies its own toggle pointer, and track_obj drops the slots once the page is gone.
  for (Gtk::Switch* toggle : {autoUrl, autoUrlZeph, disAvatar, disPic}) {
    toggle->property_active().signal_changed().connect(
        sigc::track_obj([this, toggle] { settingsChanged(*toggle); }, *this));
  }
}

void settings::OnNavigatedTo(const platform::NavigationEventArgs&) {
  // A key doubles as the element's name in the page. Switching on also fires settingsChanged; the
  // store already agrees, so nothing is written, though the avatar cookie is set again.
  for (const char* key : kSwitchKeys) {
    if (global::getSetting(key)) element<Gtk::Switch>(key)->set_active(true);
  }
}

void settings::settingsChanged(Gtk::Switch& sender) {
  // The widget's name must equal its settings key, or the value would land under another key.
  const std::string key = sender.get_name();
  // Off is stored as "", which getSetting reads as missing.
  const std::string value = sender.get_active() ? "1" : "";
  // A switch put back to what the store holds is no change to write.
  if (global::getSetting(key).has_value() != sender.get_active()) storeSwitch(key, value);
  if (key != settingKeys::kDisAvatar) return;

  const std::string host = global::currentForumHost();
  const std::optional<std::string> domain = cookieDomain(host);
  if (!domain) {
    platform::writeDebugLine("settings: forum host \"" + host +
                             "\" forms no address; hiddenface not set");
    return;
  }
  // Does not wait for the store. If that write fails, storeSwitch moves the switch back, this
  // handler runs again and the cookie follows.
  platform::CookieManager().setCookie({"hiddenface", *domain, "/", value});
}

platform::FireAndForget settings::storeSwitch(std::string key, std::string value) {
  platform::SaveResult saved = co_await platform::LocalSettings::current().insert(key, value);
  if (saved.ok()) co_return;
  // Back to what the next start will show.
  element<Gtk::Switch>(key)->set_active(global::getSetting(key).has_value());
  co_await global::showWithOk(global::kSettingNotSavedText + saved.message());
}

void settings::pivot_Main_SelectionChanged() {
  if (pivot_Main->get_visible_child_name() == "about") web->navigate(kHelpPage);
}

void settings::password_Loaded() {
  // Disconnecting keeps later showings of the tab from taking the focus again.
  passwordLoaded_.disconnect();
  passwordBox->grab_focus();
}

// The optional separates three outcomes: nothing for a mismatch, so the store is untouched; "" to
// remove the lock; otherwise a new hash. The block around the typed copies ends before the first
// co_await, so they are wiped before the coroutine can suspend.
platform::FireAndForget settings::goPassword() {
  std::string message;
  std::optional<std::string> value;  // the protected form, "" to remove the lock
  {
    Glib::ustring typed = passwordBox->get_text();
    const WipeOnExit wipeTyped(typed);
    // An empty first box removes the lock whatever the second box holds.
    if (typed.empty()) {
      value = "";
      message = "密码取消成功";
    } else {
      Glib::ustring repeated = passwordBox1->get_text();
      const WipeOnExit wipeRepeated(repeated);
      if (typed.raw() != repeated.raw()) {
        message = "两次输入不一致";
      } else {
        // If hashing throws, both guards still wipe their copies on the way out.
        value = hashPassword(typed.raw());
        message = "设置密码成功";
      }
    }
  }
  if (value) {
    // Success is said only once the next start will see it.
    platform::SaveResult saved =
        co_await platform::LocalSettings::current().insert(settingKeys::kPassword, *value);
    if (!saved.ok()) message = global::kSettingNotSavedText + saved.message();
  }
  co_await global::showWithOk(std::move(message));
}

void settings::goBack(Gtk::Button&) {
  ::Pellora::goBack(*this);
}

}  // namespace Pellora
