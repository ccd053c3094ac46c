/*
 * Compares the text in the box with the stored protected form at every change and leaves the page
 * at the first match, so no submit step is needed. The elements are looked up after loadComponent
 * has built them.
 */
#include "shell/password.h"

#include <glibmm/main.h>

#include "core/global.h"
#include "core/pure/page_names.h"
#include "core/pure/setting_keys.h"
#include "shell/password_hash.h"

namespace Pellora {

password::password() {
  InitializeComponent();
}

void password::InitializeComponent() {
  if (_contentLoaded) return;
  _contentLoaded = true;
  loadComponent("ms-appx:///password.ui");
  Connect();
}

void password::Connect() {
  passwordBox = element<Gtk::PasswordEntry>("passwordBox");
  button = element<Gtk::Button>("button");
  passwordBox->signal_map().connect(sigc::mem_fun(*this, &password::password_Loaded));
  passwordBox->signal_changed().connect(sigc::mem_fun(*this, &password::passwordChanged));
}

void password::OnNavigatedTo(const platform::NavigationEventArgs&) {}

void password::password_Loaded() {
  passwordBox->grab_focus();
}

void password::passwordChanged() {
  const std::optional<std::string> stored = global::getSetting(settingKeys::kPassword);
  // With no stored password nothing can match, and the page stays.
  if (!stored) return;
  bool match;
  {
    // The inner block wipes the typed copy before any navigation starts.
    Glib::ustring typed = passwordBox->get_text();
    const WipeOnExit wipeTyped(typed);
    match = verifyPassword(typed.raw(), *stored);
  }
  if (!match) return;
  frame()->Navigate(global::getSetting(settingKeys::kAutoUrl) ? pages::kOpenIndex
                                                              : pages::kMainPage);
}

}  // namespace Pellora
