// The thread list of one board: the forum's own list page, loaded by the web view itself.
#pragma once

#include <memory>

#include "platform/page.h"
#include "platform/webview.h"

namespace Pellora {

class openList : public platform::Page {
 public:
  openList();

  // Shown when "openListUrl" holds no address to open.
  static const char* const kNoAddressText;

  Gtk::Button* goBack = nullptr;
  Gtk::Button* goForward = nullptr;
  Gtk::Button* goClose = nullptr;
  Gtk::Button* goRefresh = nullptr;
  Gtk::Button* goFav = nullptr;
  Gtk::Button* goSettings = nullptr;
  Gtk::Button* goMain = nullptr;
  Gtk::Button* goExit = nullptr;
  std::unique_ptr<platform::WebView> web;
  Gtk::ProgressBar* loadingBar = nullptr;

 private:
  void InitializeComponent();
  void Connect();
  void webStart(platform::NavigationStartingEventArgs& args);
  void webLoaded();
  void frameBack();
  void AppBarButton_Click(Gtk::Button& sender);

  bool _contentLoaded = false;
};

}  // namespace Pellora
