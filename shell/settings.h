// The settings page: the four switches, the app-lock password and the about page.
#pragma once

#include <memory>

#include "core/pure/setting_keys.h"
#include "platform/page.h"
#include "platform/task.h"
#include "platform/webview.h"

namespace Pellora {

class settings : public platform::Page {
 public:
  settings();
  void OnNavigatedTo(const platform::NavigationEventArgs& e) override;

  // The keys of the switches, in the order the page shows their stored state.
  static constexpr const char* kSwitchKeys[] = {settingKeys::kAutoUrl, settingKeys::kAutoUrlZeph,
                                                settingKeys::kDisAvatar, settingKeys::kDisPic};
  // What the about item shows.
  static constexpr const char* kHelpPage = "ms-appx-web:///help.html";

  Gtk::Button* backAppBar = nullptr;
  Gtk::Button* backPage = nullptr;
  Gtk::Stack* pivot_Main = nullptr;
  std::unique_ptr<platform::WebView> web;
  Gtk::PasswordEntry* passwordBox = nullptr;
  Gtk::PasswordEntry* passwordBox1 = nullptr;
  Gtk::Button* passwordSubmit = nullptr;
  Gtk::Switch* autoUrl = nullptr;
  Gtk::Switch* autoUrlZeph = nullptr;
  Gtk::Switch* disAvatar = nullptr;
  Gtk::Switch* disPic = nullptr;

 private:
  void InitializeComponent();
  void Connect();
  void settingsChanged(Gtk::Switch& sender);
  // Writes the switch's value; on a failure puts the switch back and says so.
  platform::FireAndForget storeSwitch(std::string key, std::string value);
  void pivot_Main_SelectionChanged();
  void password_Loaded();
  platform::FireAndForget goPassword();
  void goBack(Gtk::Button& sender);

  bool _contentLoaded = false;
  sigc::connection passwordLoaded_;
};

}  // namespace Pellora
