// The board index: the packaged index page pointed at the current forum host, with the forum
// cookies set before it is shown.
#pragma once

#include "platform/task.h"
#include "reader/AppBarPage.h"

namespace Pellora {

class openIndex : public AppBarPage {
 public:
  openIndex();
  void OnStarted() override;
  void OnNavigatedTo(const platform::NavigationEventArgs& e) override;

  // Shown in place of the index when the packaged page cannot be read.
  static const char* const kTemplateFailedText;
  // Shown when "http://" + host + "/" is no address with a host.
  static const char* const kBadHostText;

  Gtk::Button* goIndex = nullptr;

 private:
  void InitializeComponent();
  void Connect();
  platform::FireAndForget loadIndex();
  void webStart(platform::NavigationStartingEventArgs& args);
  void webLoaded();
  void AppBarButton_Click(Gtk::Button& sender) override;

  bool _contentLoaded = false;
};

}  // namespace Pellora
