// The address page: asks the address service where the forum lives now.
#pragma once

#include <memory>

#include "platform/page.h"
#include "platform/task.h"
#include "platform/webview.h"

namespace Pellora {

class MainPage : public platform::Page {
 public:
  MainPage();
  void OnNavigatedTo(const platform::NavigationEventArgs& e) override;

  // The three help paragraphs shown below the saved answer.
  static const char* const kHelpText;
  // "http://" + address-service host + "/app/listapp.php".
  static std::string addressServiceEndpoint();

  Gtk::Button* goIndex = nullptr;
  Gtk::Button* goSettings = nullptr;
  Gtk::Button* goExit = nullptr;
  Gtk::Button* button = nullptr;
  std::unique_ptr<platform::WebView> web;
  Gtk::Spinner* loadingRing = nullptr;

 private:
  void InitializeComponent();
  void Connect();
  void AppBarButton_Click(Gtk::Button& sender);
  void button_Click(Gtk::Button& sender);
  platform::FireAndForget fetchAddress();
  void webStart(platform::NavigationStartingEventArgs& args);

  bool _contentLoaded = false;
};

}  // namespace Pellora
