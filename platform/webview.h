// The web view of the pages: WebKit with cancellable main-frame navigations.
#pragma once

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/task.h"

namespace Pellora::platform {

struct NavigationStartingEventArgs {
  std::optional<std::string> uri;  // the absolute text of the address; none for content from text
  bool cancel = false;             // true stops the navigation and keeps what the view shows
  // Started by the shown content itself (a script, a refresh tag, a timer, or a redirect of one),
  // not by a tap, a key press or the view's own load.
  bool byContent = false;
};

struct NewWindowRequestedEventArgs {
  std::string uri;       // the absolute text of the address, escapes as the page wrote them
  bool handled = false;  // left false, the address goes to the desktop's browser
};

class WebView {
 public:
  // The view fills `placeholder`, which the page's layout provides. Every view shares one web
  // process and the application's network session.
  explicit WebView(Gtk::Box& placeholder);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  void navigate(const std::string& uri);
  // Shows the text as an HTML document without a base address: its relative links resolve only
  // through a base element of its own.
  void navigateToString(const std::string& html);
  bool canGoBack() const;
  void goBack();
  bool canGoForward() const;
  void goForward();
  // Loads the shown page again. Once the view's web process has ended (the view then says that
  // the page failed to load), it loads again what it showed or was about to show.
  void refresh();

  // The absolute text of the address shown, set when a navigation commits; empty for content
  // shown from text.
  const std::string& source() const;
  const std::string& documentTitle() const;

  // Main frame only, before the navigation shows anything: before the request goes out (and again
  // at each redirect) for the view's own loads, link clicks, form submissions and what the top
  // document's scripts and refresh tags start; when the response arrives for the rest (history
  // steps a script takes, navigations another site's frame starts in the top frame).
  sigc::signal<void(NavigationStartingEventArgs&)> NavigationStarting;
  // The main frame's document has been parsed.
  sigc::signal<void()> DOMContentLoaded;
  // Once per navigation that was not cancelled: loaded, or failed.
  sigc::signal<void(bool success)> NavigationCompleted;
  // The page asks for a new window (window.open, target=_blank).
  sigc::signal<void(NewWindowRequestedEventArgs&)> NewWindowRequested;

  // Evaluates the script in the top frame's page and gives its value as text.
  Task<std::string> runScript(std::string script);
  GtkWidget* widget() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace Pellora::platform
