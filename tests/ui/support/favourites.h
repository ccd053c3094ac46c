// The favourites file and the favourites list, as a test reads and drives them.
#pragma once

#include <glib.h>
#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "favourites/favorite.h"
#include "platform/page.h"
#include "platform/storage.h"
#include "platform/webview.h"
#include "tests/ui/support/harness.h"

namespace Pellora::testing {

inline std::string favPath() {
  return platform::LocalFolder::path() + "/fav.db";
}

// The file's bytes; nothing when there is no file.
inline std::optional<std::string> favBytes() {
  gchar* data = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(favPath().c_str(), &data, &size, nullptr)) return std::nullopt;
  std::string bytes(data, size);
  g_free(data);
  return bytes;
}

inline void writeFav(const std::string& bytes) {
  g_mkdir_with_parents(platform::LocalFolder::path().c_str(), 0700);
  g_file_set_contents(favPath().c_str(), bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
}

inline bool waitForFav(const std::string& expected) {
  return waitUntil([&] { return favBytes() == expected; });
}

// The list items on screen, top to bottom.
inline std::vector<FavoriteItem*> shownItems(const favorite& page) {
  std::vector<FavoriteItem*> items;
  std::vector<Gtk::Widget*> pending{page.favList};
  // Depth first, children in order: the list's rows come out top to bottom.
  while (!pending.empty()) {
    Gtk::Widget* w = pending.back();
    pending.pop_back();
    if (auto* item = dynamic_cast<FavoriteItem*>(w)) {
      if (item->record && item->get_mapped()) items.push_back(item);
      continue;
    }
    std::vector<Gtk::Widget*> children;
    for (auto* c = w->get_first_child(); c; c = c->get_next_sibling()) children.push_back(c);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return items;
}

inline std::vector<std::string> shownTitles(const favorite& page) {
  std::vector<std::string> titles;
  for (auto* item : shownItems(page)) titles.push_back(item->titleText.get_text());
  return titles;
}

inline std::vector<std::string> modelTitles(const favorite& page) {
  std::vector<std::string> titles;
  for (guint i = 0; i < page.ViewModel->Recordings->get_n_items(); ++i)
    titles.push_back(page.ViewModel->Recordings->get_item(i)->title);
  return titles;
}

// Waits until the window has painted a frame since the call, so that a picture of it shows it.
inline bool waitForPaint(Gtk::Widget& window) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window.gobj());
  if (!clock) return false;
  bool painted = false;
  const gulong id = g_signal_connect_swapped(clock, "after-paint",
                                             G_CALLBACK(+[](bool* p) { *p = true; }), &painted);
  window.queue_draw();
  const bool ok = waitUntil([&] { return painted; });
  g_signal_handler_disconnect(clock, id);
  return ok;
}

// A web view of the test's own in a window of its own, held by a page of its own, for the add
// command while a thread page does not call it yet.
struct OwnWebView {
  OwnWebView() : page(std::make_shared<platform::Page>()) {
    window.set_default_size(360, 640);
    window.set_child(box);
    web = std::make_unique<platform::WebView>(box);
    window.present();
  }
  ~OwnWebView() {
    web.reset();
    window.destroy();
  }
  // Waits until a navigation started by `start` has completed and the title has arrived.
  bool show(const std::function<void()>& start, const std::string& title) {
    bool done = false;
    auto c = web->NavigationCompleted.connect([&](bool) { done = true; });
    start();
    const bool ok = waitUntil([&] { return done && web->documentTitle() == title; });
    c.disconnect();
    return ok;
  }

  std::shared_ptr<platform::Page> page;
  Gtk::Window window;
  Gtk::Box box;
  std::unique_ptr<platform::WebView> web;
};

}  // namespace Pellora::testing
