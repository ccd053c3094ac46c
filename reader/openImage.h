// The image viewer: one forum picture, zoomable, saved to the pictures folder on demand.
#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>

#include "platform/page.h"
#include "platform/task.h"

namespace Pellora {

class openImage : public platform::Page {
 public:
  openImage();
  void OnNavigatedTo(const platform::NavigationEventArgs& e) override;

  // Scales of the picture on top of its width and the view's zoom factor.
  struct ScaleTransform {
    double ScaleX = 1;
    double ScaleY = 1;
  };

  static const char* const kSavedText;  // followed by the pictures folder's path
  static const char* const kFailedText;

  // The picture's own address, percent-decoded, and the picture page's address as handed over.
  std::string imageUrl;
  std::string thisUrl;
  // The picture's width and height at zoom factor 1 when it opened; 0 until then.
  double thisWidth = 0;
  double thisHeight = 0;

  Gtk::Button* goUrl = nullptr;
  Gtk::Button* goDownload = nullptr;
  Gtk::Button* goBack = nullptr;
  Gtk::ScrolledWindow* sView = nullptr;
  Gtk::ProgressBar* loadingBar = nullptr;
  Gtk::Picture* image = nullptr;
  // Shown in place of the picture when the link holds no picture address.
  Gtk::Label* noPictureText = nullptr;
  ScaleTransform scaleTrans;
  // The double tap and the pinch on sView.
  Glib::RefPtr<Gtk::GestureClick> sViewDoubleTap;
  Glib::RefPtr<Gtk::GestureZoom> sViewPinch;

  // Raised once the picture has been loaded and laid out.
  sigc::signal<void()> ImageOpened;

  // The picture's width and height in the layout, before the zoom factor and the scales.
  double actualWidth() const;
  double actualHeight() const;
  double zoomFactor() const { return zoomFactor_; }
  // The width of the visible area of sView.
  double viewportWidth() const;

 private:
  void InitializeComponent();
  void Connect();
  void AppBarButton_Click(Gtk::Button& sender);
  void sViewPressed(int nPress, double x, double y);
  void pinchBegan(Gdk::EventSequence* sequence);
  void pinchChanged(double scale);
  void image_DoubleTapped();
  void imgOpened();
  platform::FireAndForget loadPicture();
  bool watchOpened(const Glib::RefPtr<Gdk::FrameClock>& clock);
  platform::FireAndForget goUrlInit();
  platform::FireAndForget goDownloadInit();
  // Scrolls to the offsets and sets the zoom factor (kept between 0.1 and 10).
  void changeView(double horizontalOffset, double verticalOffset, double zoomFactor);
  void applySize();

  bool _contentLoaded = false;
  bool opened_ = false;
  std::optional<double> width_;  // the picture's set width; none: its own
  double zoomFactor_ = 1;
  double pinchStartZoom_ = 1;
};

}  // namespace Pellora
