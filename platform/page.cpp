#include "platform/page.h"

#include <algorithm>

#include "platform/debug.h"
#include "platform/idle.h"
#include "platform/storage.h"

namespace Pellora::platform {

Page::Page() = default;

Page::~Page() {
  // The derived page is gone by now: cut every handler bound to it before the widgets it wired
  // go, since tearing them down can still raise signals (a list view unbinds its items).
  notify_callbacks();
  if (!root_) return;
  if (auto* box = dynamic_cast<Gtk::Box*>(root_->get_parent())) box->remove(*root_);
  root_->unreference();
}

void Page::setNavigationCacheMode(NavigationCacheMode mode) {
  cacheMode_ = mode;
  if (frame_) frame_->cacheModeChanged(*this);
}

Gtk::Widget& Page::content() const {
  if (!root_) throw std::logic_error("page has no layout");
  return *root_;
}

void Page::loadComponent(const std::string& uri) {
  const std::string path = packagedResourcePath(uri);
  if (path.empty()) throw std::runtime_error("not a packaged layout: " + uri);
  loadComponent(Gtk::Builder::create_from_resource(path));
}

void Page::loadComponent(Glib::RefPtr<Gtk::Builder> builder) {
  if (builder_) throw std::logic_error("layout loaded twice");
  builder_ = std::move(builder);
  root_ = builder_->get_widget<Gtk::Widget>("page");
  if (!root_) throw std::runtime_error("layout has no root element \"page\"");
  root_->reference();  // the frame takes it in and out while the page is kept
}

Frame::Frame(PageFactory factory) : factory_(std::move(factory)), box_(Gtk::Orientation::VERTICAL) {
  box_.set_hexpand(true);
  box_.set_vexpand(true);
  box_.set_name("rootFrame");
  Created().emit(*this);
}

sigc::signal<void(Frame&)>& Frame::Created() {
  static sigc::signal<void(Frame&)> created;
  return created;
}

Frame::~Frame() {
  for (auto& [name, page] : kept_) page->frame_ = nullptr;
  if (current_) current_->frame_ = nullptr;
}

bool Frame::isKept(const std::string& typeName) const {
  return kept_.count(typeName) != 0;
}

std::shared_ptr<Page> Frame::obtain(const std::string& typeName) {
  if (auto it = kept_.find(typeName); it != kept_.end()) {
    if (it->second->cacheMode_ == NavigationCacheMode::Enabled) {
      lru_.remove(typeName);
      lru_.push_back(typeName);
    }
    return it->second;
  }
  auto page = factory_(typeName);
  if (!page) throw std::runtime_error("unknown page type " + typeName);
  page->typeName_ = typeName;
  page->OnStarted();
  return page;
}

void Frame::keep(const std::shared_ptr<Page>& page) {
  const std::string& name = page->typeName_;
  kept_[name] = page;
  lru_.remove(name);
  if (page->cacheMode_ != NavigationCacheMode::Enabled) return;
  lru_.push_back(name);
  while (lru_.size() > kMaxEnabledPages) {
    const std::string oldest = lru_.front();
    lru_.pop_front();
    kept_.erase(oldest);
  }
}

void Frame::drop(const std::string& typeName) {
  kept_.erase(typeName);
  lru_.remove(typeName);
}

void Frame::cacheModeChanged(Page& page) {
  if (page.cacheMode_ == NavigationCacheMode::Disabled) {
    // Only the instance that is kept leaves the cache, not another one of the same type.
    if (auto it = kept_.find(page.typeName_); it != kept_.end() && it->second.get() == &page)
      drop(page.typeName_);
  } else {
    keep(page.shared_from_this());
  }
}

bool Frame::show(Entry target, NavigationMode mode,
                 const std::function<void(std::optional<Entry> leaving)>& commitHistory) {
  if (navigating_) {
    writeDebugLine("frame: navigation to " + target.typeName + " ignored while one is under way");
    return false;
  }
  NavigationRequested.emit(target.typeName, mode);
  navigating_ = true;
  std::shared_ptr<Page> page;
  try {
    page = obtain(target.typeName);
    page->content();  // a page without a layout cannot be shown
  } catch (...) {
    navigating_ = false;
    NavigationFailedEventArgs args{target.typeName, std::current_exception(), false};
    NavigationFailed.emit(args);
    return false;
  }
  page->frame_ = this;
  if (page->cacheMode_ != NavigationCacheMode::Disabled) keep(page);

  auto old = std::move(current_);
  std::optional<Entry> leaving;
  if (old) leaving = Entry{old->typeName_, std::move(currentParameter_)};
  if (old && old != page) box_.remove(old->content());
  if (!page->content().get_parent()) box_.append(page->content());
  current_ = page;
  currentParameter_ = target.parameter;
  commitHistory(std::move(leaving));

  NavigationEventArgs args{target.parameter, mode, target.typeName};
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{navigating_};
  if (old) old->OnNavigatedFrom(args);
  page->OnNavigatedTo(args);
  navigating_ = false;
  // The page left is usually still inside one of its own handlers (the click that navigated):
  // it stays alive until the main loop is idle again, even when the frame keeps it no longer.
  if (old && old != page) keepUntilIdle(std::move(old));
  return true;
}

bool Frame::Navigate(const std::string& typeName, std::any parameter) {
  return show(Entry{typeName, std::move(parameter)}, NavigationMode::New,
              [this](std::optional<Entry> leaving) {
                if (leaving) back_.push_back(std::move(*leaving));
                forward_.clear();
              });
}

void Frame::GoBack() {
  if (back_.empty()) return;
  Entry target = back_.back();
  show(std::move(target), NavigationMode::Back, [this](std::optional<Entry> leaving) {
    back_.pop_back();
    if (leaving) forward_.push_back(std::move(*leaving));
  });
}

void Frame::GoForward() {
  if (forward_.empty()) return;
  Entry target = forward_.back();
  show(std::move(target), NavigationMode::Forward, [this](std::optional<Entry> leaving) {
    forward_.pop_back();
    if (leaving) back_.push_back(std::move(*leaving));
  });
}

}  // namespace Pellora::platform
