// What the thread list and the thread pages share: closing the page so that the frame drops it,
// and the commands that are the same on each.
#pragma once

#include <string>

#include "reader/AppBarPage.h"

namespace Pellora {

class ClosablePage : public AppBarPage {
 public:
  Gtk::Button* goClose = nullptr;
  Gtk::Button* goRefresh = nullptr;

 protected:
  ClosablePage() = default;

  // For Connect: the app bar's buttons with "goClose" and "goRefresh", `web` and `loadingBar`.
  void connectClosableElements();
  // Cache mode Disabled, so that the frame drops this instance; the web view blanked; the frame
  // goes back one page.
  void frameBack();
  // "goBack" (the web history, else frameBack), "goForward", "goClose", "goFav", "goSettings",
  // "goMain" (dropping this instance) and "goExit" here, any other name through pageCommand.
  void AppBarButton_Click(Gtk::Button& sender) override;
  // The commands that differ between the pages.
  virtual void pageCommand(const std::string& name) = 0;
};

}  // namespace Pellora
