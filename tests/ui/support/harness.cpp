/*
 * Runs the application inside the test process and lets a test look in from outside. The
 * constructor subscribes to frame creation, and start() then builds the host, which calls back for
 * an App made from the stored settings. The accessors reach from host to application, window,
 * frame and page, so they and everything built on them need start() first. Waiting and clicking go
 * through page(), which is looked up afresh because navigation replaces it.
 */
#include "tests/ui/support/harness.h"

#include <glib/gstdio.h>

namespace Pellora::testing {

AppHarness::AppHarness(BuildSettings s) : settings(std::move(s)) {
  // Connected before start(), so that a frame created during activation is already counted and its
  // navigations are recorded.
  frameCreated_ = platform::Frame::Created().connect([this](platform::Frame& frame) {
    ++framesMade;
    frame.NavigationRequested.connect([this](const std::string& type, platform::NavigationMode) {
      requestedPages.push_back(type);
    });
  });
}

AppHarness::~AppHarness() {
  // The signal is reached through a static function and the slot holds `this`; left connected, it
  // could run on a destroyed harness.
  frameCreated_.disconnect();
}

void AppHarness::start() {
  host_ = std::make_unique<platform::ApplicationHost>(PELLORA_APP_ID, [this] {
    auto app = std::make_unique<App>(settings);
    app->UnhandledException.connect([this](platform::UnhandledExceptionEventArgs& e) {
      unhandledErrors.push_back(e.Message);
      e.Handled = true;
    });
    return app;
  });
  host_->registerAndActivate();
}

void AppHarness::activateAgain() {
  host_->activate();
}

App& AppHarness::app() const {
  return *static_cast<App*>(host_->application());
}

platform::Frame& AppHarness::frame() const {
  return *app().window().Content();
}

std::shared_ptr<platform::Page> AppHarness::page() const {
  auto frame = app().window().Content();
  // Null while the window has no frame yet, which lets waitForPage poll from the first moment.
  return frame ? frame->Content() : nullptr;
}

bool AppHarness::waitForPage(const std::string& typeName, int timeoutMs) const {
  return waitUntil([&] { return page() && page()->typeName() == typeName; }, timeoutMs);
}

void AppHarness::click(const std::string& elementName) const {
  auto* button = page()->findElement<Gtk::Button>(elementName);
  // A failed ASSERT returns from click() alone; the calling test goes on.
  ASSERT_NE(button, nullptr) << "no button " << elementName;
  g_signal_emit_by_name(button->gobj(), "clicked");
}

void AppHarness::screenshot(const std::string& name) const {
  auto* window = app().window().gtkWindow();
  if (!window) return;
  GtkWidget* widget = GTK_WIDGET(window->gobj());
  const int w = gtk_widget_get_width(widget), h = gtk_widget_get_height(widget);
  if (w <= 0 || h <= 0) return;
  GdkPaintable* paintable = gtk_widget_paintable_new(widget);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, w, h);
  // This call consumes the snapshot. An empty drawing gives no node, and then no picture is
  // written.
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  if (node) {
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(widget));
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(w), static_cast<float>(h));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
    const std::string dir = std::string(PELLORA_BINARY_DIR) + "/screenshots";
    g_mkdir_with_parents(dir.c_str(), 0755);
    gdk_texture_save_to_png(texture, (dir + "/" + name + ".png").c_str());
    g_object_unref(texture);
    gsk_render_node_unref(node);
  }
  g_object_unref(paintable);
}

}  // namespace Pellora::testing
