// The app-lock page: lets the user in once the typed text is the password.
#pragma once

#include "platform/page.h"

namespace Pellora {

class password : public platform::Page {
 public:
  password();
  void OnNavigatedTo(const platform::NavigationEventArgs& e) override;

  Gtk::PasswordEntry* passwordBox = nullptr;
  Gtk::Button* button = nullptr;

 private:
  void InitializeComponent();
  void Connect();
  void password_Loaded();
  void passwordChanged();

  bool _contentLoaded = false;
};

}  // namespace Pellora
