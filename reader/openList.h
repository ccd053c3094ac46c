// The thread list of one board: the forum's own list page, loaded by the web view itself.
#pragma once

#include <string>

#include "reader/ClosablePage.h"

namespace Pellora {

class openList : public ClosablePage {
 public:
  openList();
  // A kept instance handed back for a new navigation opens the board stored now.
  void OnNavigatedTo(const platform::NavigationEventArgs& e) override;

  // Shown when "openListUrl" holds no address to open.
  static const char* const kNoAddressText;

 private:
  void InitializeComponent();
  void Connect();
  // Opens the board address stored under "openListUrl", or says that there is none.
  void openStoredBoard();
  void webStart(platform::NavigationStartingEventArgs& args);
  void webLoaded();
  // "goRefresh".
  void pageCommand(const std::string& name) override;

  bool _contentLoaded = false;
  bool navigatedBefore_ = false;
};

}  // namespace Pellora
