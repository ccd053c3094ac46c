// A forum page: a web view under a loading bar, and an app bar whose buttons run the command of
// their element names. The board index, the thread list and the thread pages are such pages.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/page.h"
#include "platform/webview.h"

namespace Pellora {

class AppBarPage : public platform::Page {
 public:
  Gtk::Button* goBack = nullptr;
  Gtk::Button* goForward = nullptr;
  Gtk::Button* goFav = nullptr;
  Gtk::Button* goSettings = nullptr;
  Gtk::Button* goMain = nullptr;
  Gtk::Button* goExit = nullptr;
  std::unique_ptr<platform::WebView> web;
  Gtk::ProgressBar* loadingBar = nullptr;

 protected:
  AppBarPage() = default;

  // For Connect: builds the app bar around the page's own buttons in the layout's "appBar" box,
  // takes the six buttons every such page has, `web` and `loadingBar`, and wires each button's
  // Click to AppBarButton_Click.
  void connectAppBar();
  // Takes a further button of the page's own from the layout, wired the same way.
  Gtk::Button* appBarButton(const std::string& name);
  // The first steps of every route: the loading bar shows; a navigation without an address (text
  // the page shows itself) goes no further. The display text of the address, else nothing.
  std::optional<std::string> routedAddress(const platform::NavigationStartingEventArgs& args);
  // Runs the command named by the button's element name.
  virtual void AppBarButton_Click(Gtk::Button& sender) = 0;
  // "goBack" and "goForward" through the web history (nothing at its end), then the commands
  // every page shares (runSharedCommand). False for any other name.
  bool runCommonCommand(const std::string& name);
};

}  // namespace Pellora
