// The rewriting thread page: fetches each thread itself and shows it rewritten, pictures held
// back until tapped.
#pragma once

#include <string>

#include "platform/task.h"
#include "reader/ThreadPageBase.h"

namespace Pellora {

class openHtml : public ThreadPageBase {
 public:
  openHtml();

  // Shown while a fetch is under way.
  Gtk::Label* loadingText = nullptr;

  // Followed directly by the error's message when a fetch or its display fails.
  static const char* const kFailedText;

 private:
  void InitializeComponent();
  void Connect();
  void openThreadAddress() override;
  void webStart(platform::NavigationStartingEventArgs& args) override;
  void webLoaded(bool success) override;
  void refreshCommand() override;
  void addFavCommand() override;
  // Fetches the thread, rewrites it and shows it as text. Calls run side by side; the one that
  // finishes last stays on screen.
  platform::FireAndForget readHtml(std::string uri);
  platform::FireAndForget addFav();

  bool _contentLoaded = false;
};

}  // namespace Pellora
