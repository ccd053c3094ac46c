// What the plain and the rewriting thread page share: their fields, the opening of an address,
// the picture hand-over, and the commands both have beyond those of every closable page.
#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>

#include "reader/ClosablePage.h"

namespace Pellora {

class ThreadPageBase : public ClosablePage {
 public:
  // Opens the navigation's "url" when the page is new or the mode is New, else "openThreadUrl"
  // when the page is new, else nothing.
  void OnNavigatedTo(const platform::NavigationEventArgs& e) override;

  // Shown in the web view when there is no address to open.
  static const char* const kNoAddressText;

  // The thread address opened last, as absolute text with its scheme and host in lower case; ""
  // until one was opened.
  std::string thisUri;

  Gtk::Button* goAddFav = nullptr;

 protected:
  ThreadPageBase() = default;

  // For Connect: takes the nine buttons, `web` and `loadingBar` from the layout and wires each
  // button's Click to AppBarButton_Click.
  void connectThreadElements();
  // Construction after InitializeComponent: cache mode Enabled, the loading bar shown, then
  // NavigationStarting to webStart, NavigationCompleted to webLoaded, NewWindowRequested to
  // webImage.
  void startThreadPage();

  // Shows the thread at thisUri (the plain page lets the web view load it, the rewriting page
  // fetches it). Called by the opening once thisUri is set and the loading bar shown.
  virtual void openThreadAddress() = 0;
  // Routes a navigation of the web view; each page has its own table.
  virtual void webStart(platform::NavigationStartingEventArgs& args) = 0;
  // Hides the loading bar, whatever the outcome.
  virtual void webLoaded(bool success);
  // The two commands that differ between the pages.
  virtual void refreshCommand() = 0;
  virtual void addFavCommand() = 0;

  // A picture's new-window request opens the image viewer with the request's absolute text.
  void webImage(platform::NewWindowRequestedEventArgs& args);
  // "goRefresh" and "goAddFav".
  void pageCommand(const std::string& name) override;

  // The routing row both pages share: a link back to the board index or a board list
  // ("index.php", "thread0806.php" in the display text) is cancelled, hides the bar and leaves
  // the page through frameBack. True when it left.
  bool leaveOnBoardLink(platform::NavigationStartingEventArgs& args,
                        const std::string& displayText);
  // Sets thisUri from the text; false (and thisUri unchanged) when the text forms no absolute
  // address with a host.
  bool setThisUri(const std::string& text);

 private:
  bool navigatedBefore_ = false;
};

}  // namespace Pellora
