/*
 * Shows one picture, whose address is cut out of the page address handed over on navigation.
 * OnNavigatedTo starts loadPicture, which downloads and decodes; watchOpened then waits for the
 * layout and raises ImageOpened, on which imgOpened records the size that double taps return to.
 * The size on screen is the layout size times the zoom factor times scaleTrans, worked out in
 * applySize, so a change to any of these shows only after that call. Saving downloads the picture
 * again instead of reusing the one on screen.
 */
#include "reader/openImage.h"

#include <algorithm>
#include <cmath>

#include "core/pure/navigation_parameter.h"
#include "core/pure/unix_seconds.h"
#include "platform/debug.h"
#include "platform/dialog.h"
#include "platform/http.h"
#include "platform/launcher.h"
#include "platform/pictures.h"
#include "reader/loading_bar.h"
#include "reader/pure/bounds.h"
#include "reader/pure/image_name.h"

namespace Pellora {
namespace {
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 10;
}  // namespace

const char* const openImage::kSavedText = "图片已成功保存到：\n";
const char* const openImage::kFailedText = "糟糕！图片下载失败";

openImage::openImage() {
  InitializeComponent();
}

void openImage::InitializeComponent() {
  if (_contentLoaded) return;
  _contentLoaded = true;
  loadComponent("ms-appx:///openImage.ui");
  Connect();
}

void openImage::Connect() {
  goUrl = element<Gtk::Button>("goUrl");
  goDownload = element<Gtk::Button>("goDownload");
  goBack = element<Gtk::Button>("goBack");
  sView = element<Gtk::ScrolledWindow>("sView");
  loadingBar = element<Gtk::ProgressBar>("loadingBar");
  image = element<Gtk::Picture>("image");
  noPictureText = element<Gtk::Label>("noPictureText");
  for (auto* b : {goUrl, goDownload, goBack}) onClick(b, &openImage::AppBarButton_Click);

  sViewDoubleTap = Gtk::GestureClick::create();
  sViewDoubleTap->signal_pressed().connect(sigc::mem_fun(*this, &openImage::sViewPressed));
  sView->add_controller(sViewDoubleTap);
  sViewPinch = Gtk::GestureZoom::create();
  sViewPinch->signal_begin().connect(sigc::mem_fun(*this, &openImage::pinchBegan));
  sViewPinch->signal_scale_changed().connect(sigc::mem_fun(*this, &openImage::pinchChanged));
  sView->add_controller(sViewPinch);

  image->set_content_fit(Gtk::ContentFit::CONTAIN);
  pulseWhileShown(*loadingBar);
}

void openImage::OnNavigatedTo(const platform::NavigationEventArgs& e) {
  loadingBar->set_visible(true);
  thisUrl = navigationUrl(e.Parameter).value_or("");
  imageUrl = pictureAddressOf(thisUrl);
  // Connected before loadPicture starts, so the handler is in place when the signal is raised.
  ImageOpened.connect(sigc::mem_fun(*this, &openImage::imgOpened));
  if (imageUrl.empty()) {
    loadingBar->set_visible(false);  // nothing to load
    noPictureText->set_visible(true);
    return;
  }
  loadPicture();
}

platform::FireAndForget openImage::loadPicture() {
  Glib::RefPtr<Gdk::Texture> texture;
  try {
    platform::HttpClient client(kMaxPictureBytes);
    std::string bytes = co_await client.getBytes(imageUrl);
    // A failed download or decoding throws past this assignment and leaves the texture null, which
    // ends the method below.
    texture = platform::decodePicture(bytes, kMaxPicturePixels);
  } catch (const std::exception& e) {
    platform::writeDebugLine("picture " + imageUrl + ": " + e.what());
  }
  // A picture that cannot be loaded is not reported: the loading bar stays.
  if (!texture) co_return;
  image->set_paintable(texture);
  // The size request must be set before the tick callback is added, since watchOpened compares the
  // allocation with it.
  applySize();
  image->add_tick_callback(sigc::mem_fun(*this, &openImage::watchOpened));
}

// The picture has opened once its allocation has the size it was given.
bool openImage::watchOpened(const Glib::RefPtr<Gdk::FrameClock>&) {
  int width = 0, height = 0;
  image->get_size_request(width, height);
  // Returning true keeps the tick callback for the next frame; returning false removes it.
  if (image->get_width() != width || image->get_height() != height) return true;
  // The exchange lets one instance raise the signal once at most.
  if (!std::exchange(opened_, true)) ImageOpened.emit();
  return false;
}

void openImage::imgOpened() {
  loadingBar->set_visible(false);
  thisWidth = actualWidth();
  thisHeight = actualHeight();
}

double openImage::actualWidth() const {
  if (width_) return *width_;
  auto paintable = image->get_paintable();
  return paintable ? paintable->get_intrinsic_width() : 0;
}

double openImage::actualHeight() const {
  auto paintable = image->get_paintable();
  if (!paintable || paintable->get_intrinsic_width() <= 0) return 0;
  if (!width_) return paintable->get_intrinsic_height();
  // Height follows a set width in the picture's own proportions: a 1200 by 800 picture with width_
  // 600 gets 600 * 800 / 1200 = 400.
  return *width_ * paintable->get_intrinsic_height() / paintable->get_intrinsic_width();
}

double openImage::viewportWidth() const {
  // The page size is 0 until the scrolled window has been laid out; the widget's own width stands
  // in then.
  const double page = sView->get_hadjustment()->get_page_size();
  return page > 0 ? page : sView->get_width();
}

void openImage::applySize() {
  const int width = static_cast<int>(std::lround(actualWidth() * zoomFactor_ * scaleTrans.ScaleX));
  const int height =
      static_cast<int>(std::lround(actualHeight() * zoomFactor_ * scaleTrans.ScaleY));
  image->set_size_request(width, height);
}

void openImage::changeView(double horizontalOffset, double verticalOffset, double zoomFactor) {
  zoomFactor_ = std::clamp(zoomFactor, kMinZoom, kMaxZoom);
  applySize();
  sView->get_hadjustment()->set_value(horizontalOffset);
  sView->get_vadjustment()->set_value(verticalOffset);
}

void openImage::pinchBegan(Gdk::EventSequence*) {
  pinchStartZoom_ = zoomFactor_;
}

void openImage::pinchChanged(double scale) {
  // The gesture reports its scale relative to where the pinch began, so it multiplies the zoom
  // saved in pinchBegan and not the current one, which would compound. From zoom 2, a scale of 1.5
  // gives 3, and a scale of 8 gives 16, which changeView cuts to 10.
  changeView(sView->get_hadjustment()->get_value(), sView->get_vadjustment()->get_value(),
             pinchStartZoom_ * scale);
}

void openImage::sViewPressed(int nPress, double, double) {
  // Left unclaimed, as the double tap is not marked handled.
  if (nPress == 2) image_DoubleTapped();
}

void openImage::image_DoubleTapped() {
  changeView(0, 0, 1);
  // Toggles between the recorded width and the width of the view. With a recorded width of 1200
  // and a view of 400, the first double tap sets 400; at the next one 400 differs from 1200, so
  // 1200 returns. The pinch zoom does not enter the comparison, as actualWidth leaves it out.
  if (thisWidth == actualWidth())
    width_ = viewportWidth();
  else
    width_ = thisWidth;
  scaleTrans.ScaleY = 1;
  scaleTrans.ScaleX = 1;
  image->set_content_fit(Gtk::ContentFit::CONTAIN);
  applySize();
}

void openImage::AppBarButton_Click(Gtk::Button& sender) {
  const std::string name = sender.get_name();
  if (name == "goUrl") {
    goUrlInit();
  } else if (name == "goDownload") {
    loadingBar->set_visible(true);
    goDownloadInit();
  } else if (name == "goBack") {
    frame()->GoBack();
  }
}

platform::FireAndForget openImage::goUrlInit() {
  // A launch that did not happen is not reported.
  co_await platform::Launcher::LaunchUriAsync(thisUrl);
}

platform::FireAndForget openImage::goDownloadInit() {
  const std::string fileName = pictureFileName(unixSeconds(), imageUrl);
  // The file is made only once the bytes are here and hold a picture the viewer can show, so a
  // failed download leaves nothing behind.
  bool saved = false;
  try {
    platform::HttpClient client(kMaxPictureBytes);
    std::string bytes = co_await client.getBytes(imageUrl);
    // The decoded texture is dropped; the call is made so that unusable bytes throw before a file
    // is created.
    platform::decodePicture(bytes, kMaxPicturePixels);
    std::unique_ptr<platform::NewFile> file =
        co_await platform::SavedPictures::CreateFileAsync(fileName);
    co_await file->WriteBytesAsync(std::move(bytes));
    loadingBar->set_visible(false);
    platform::MessageDialog dialog(kSavedText + platform::SavedPictures::Path());
    co_await dialog.ShowAsync();
    saved = true;
  } catch (const std::exception& e) {
    platform::writeDebugLine("saving picture " + imageUrl + ": " + e.what());
  }
  // C++ allows no co_await inside a catch handler, so the failure dialog waits until here and the
  // flag tells the two outcomes apart.
  if (saved) co_return;
  loadingBar->set_visible(false);
  platform::MessageDialog dialog(kFailedText);
  co_await dialog.ShowAsync();
}

}  // namespace Pellora
