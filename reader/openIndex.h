// The board index: the packaged index page pointed at the current forum host, with the forum
// cookies set before it is shown.
#pragma once

#include <memory>

#include "platform/task.h"
#include "reader/AppBarPage.h"

namespace Pellora {

class openIndex : public AppBarPage {
 public:
  openIndex();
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
  // Lets a build started by the constructor, before any shared_ptr owns the page, tell after
  // its await whether the page still exists.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace Pellora
