// What the plain and the rewriting thread page share: their fields, the opening of an address,
// the picture hand-over, the leaving step and the commands both have.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/page.h"
#include "platform/webview.h"
#include "reader/loading_bar.h"

namespace Pellora {

class ThreadPageBase : public platform::Page {
 public:
  // Opens the navigation's "url" when the page is new or the mode is New, else "openThreadUrl"
  // when the page is new, else nothing.
  void OnNavigatedTo(const platform::NavigationEventArgs& e) override;

  // Shown in the web view when there is no address to open.
  static const char* const kNoAddressText;

  // The thread address opened last, as absolute text; "" until one was opened.
  std::string thisUri;
  // The host name of thisUri alone: no scheme, user, port or path.
  std::string thisUriHost;

  Gtk::Button* goBack = nullptr;
  Gtk::Button* goForward = nullptr;
  Gtk::Button* goClose = nullptr;
  Gtk::Button* goRefresh = nullptr;
  Gtk::Button* goAddFav = nullptr;
  Gtk::Button* goFav = nullptr;
  Gtk::Button* goSettings = nullptr;
  Gtk::Button* goMain = nullptr;
  Gtk::Button* goExit = nullptr;
  std::unique_ptr<platform::WebView> web;
  Gtk::ProgressBar* loadingBar = nullptr;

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
  // Drops the kept instance, blanks the web view and goes back one page.
  void frameBack();
  // Runs the command named by the button's element name.
  void AppBarButton_Click(Gtk::Button& sender);

  // The routing row both pages share: a link back to the board index or a board list
  // ("index.php", "thread0806.php" in the display text) is cancelled, hides the bar and leaves
  // the page through frameBack. True when it left.
  bool leaveOnBoardLink(platform::NavigationStartingEventArgs& args,
                        const std::string& displayText);
  // Sets thisUri and thisUriHost from the text; false (and both unchanged) when the text forms
  // no absolute address with a host.
  bool setThisUri(const std::string& text);

 private:
  bool navigatedBefore_ = false;
};

}  // namespace Pellora
