// Driving the forum pages from a test: links in a web view and the shared cookie store.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/network.h"
#include "platform/webview.h"
#include "tests/ui/support/harness.h"
#include "tests/ui/support/web.h"

namespace Pellora::testing {

// Clicks the first element matching the CSS selector as a user would, and waits until the view
// has seen the tap (it raised NavigationStarting or NewWindowRequested); false when there is no
// such element or the tap is not seen in time. Under load a page may still be parsing, or be
// replaced while the click runs, so the click waits for the element in a parsed document (the
// layer's navigation hook runs at document start, before any element exists) and is made again
// while no click has run.
inline bool clickLink(platform::WebView& web, const std::string& selector, int timeoutMs = 30000) {
  std::string quoted;
  for (char c : selector) {
    if (c == '\\' || c == '\'') quoted += '\\';
    quoted += c;
  }
  const std::string find = "document.querySelector('" + quoted + "')";
  const std::string ready = "document.readyState !== 'loading' && !!" + find;
  const std::string click =
      "(() => { const a = " + find + "; if (!a) return 'none'; a.click(); return 'clicked'; })()";
  bool seen = false;
  sigc::connection starting =
      web.NavigationStarting.connect([&](platform::NavigationStartingEventArgs&) { seen = true; });
  sigc::connection window =
      web.NewWindowRequested.connect([&](platform::NewWindowRequestedEventArgs&) { seen = true; });
  bool clicked = false;
  // Once clicked, the view may go with its page: only the signals are touched then.
  const bool ok = waitUntil(
      [&] {
        if (!seen && !clicked && evalScript(web, ready) == "true")
          clicked = evalScript(web, click) == "clicked";
        return seen;
      },
      timeoutMs);
  starting.disconnect();
  window.disconnect();
  return ok;
}

// The cookies that the shared store would send to the address, by name.
inline std::map<std::string, std::string> storedCookies(const std::string& uri) {
  std::map<std::string, std::string> byName;
  for (const auto& c : runTask(platform::CookieManager().getCookies(uri))) byName[c.name] = c.value;
  return byName;
}

// Waits until the page has drawn two frames and the window has then painted a few times, so
// that a picture of the window shows the page.
inline bool waitForPaint(platform::WebView& web) {
  evalScript(
      web,
      "window.pelloraPainted = false; requestAnimationFrame(() => requestAnimationFrame(() => "
      "{ window.pelloraPainted = true; })); 1");
  if (!waitForScript(web, "window.pelloraPainted", "true")) return false;
  GtkWidget* widget = web.widget();
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
  if (!clock) return false;
  int paints = 0;
  const gulong id = g_signal_connect(
      clock, "after-paint",
      G_CALLBACK(+[](GdkFrameClock*, gpointer n) { ++*static_cast<int*>(n); }), &paints);
  // A queued draw drops the window's last picture until it paints again: none after the last.
  const bool ok = waitUntil([&] {
    if (paints >= 3) return true;
    gtk_widget_queue_draw(widget);
    return false;
  });
  g_signal_handler_disconnect(clock, id);
  return ok;
}

}  // namespace Pellora::testing
