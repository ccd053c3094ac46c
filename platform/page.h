// Pages in one navigation frame, with the cache and history rules of a phone frame.
#pragma once

#include <gtkmm.h>

#include <any>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Pellora::platform {

enum class NavigationCacheMode { Disabled = 0, Required = 1, Enabled = 2 };
enum class NavigationMode { New = 0, Back = 1, Forward = 2, Refresh = 3 };

struct NavigationEventArgs {
  std::any Parameter;
  ::Pellora::platform::NavigationMode NavigationMode = ::Pellora::platform::NavigationMode::New;
  std::string SourcePageType;
};

struct NavigationFailedEventArgs {
  std::string SourcePageType;
  std::exception_ptr Exception;
  bool Handled = false;
};

class Frame;

class Page : public std::enable_shared_from_this<Page>, public sigc::trackable {
 public:
  Page();
  virtual ~Page();
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // The frame that shows or keeps the page; null before its first navigation.
  Frame* frame() const { return frame_; }
  NavigationCacheMode navigationCacheMode() const { return cacheMode_; }
  void setNavigationCacheMode(NavigationCacheMode mode);

  // Called once, as soon as the frame holds the new page and before the first navigation to
  // it: work that outlives the call starts here, not in the constructor, where nothing owns
  // the page yet.
  virtual void OnStarted() {}
  virtual void OnNavigatedTo(const NavigationEventArgs&) {}
  virtual void OnNavigatedFrom(const NavigationEventArgs&) {}

  // The page's root widget, from its layout.
  Gtk::Widget& content() const;
  // A named element of the layout, or null.
  template <class W>
  W* findElement(const std::string& name) const {
    return builder_ ? builder_->get_widget<W>(name) : nullptr;
  }
  const std::string& typeName() const { return typeName_; }

 protected:
  // Builds the page's widgets from its packaged layout ("ms-appx:///MainPage.ui"); the layout's
  // root element has the id "page". Throws when the layout is missing or broken.
  void loadComponent(const std::string& msAppxUri);
  // The same from a builder already made (its root element has the id "page").
  void loadComponent(Glib::RefPtr<Gtk::Builder> builder);
  // A named element that the page needs; throws when the layout lacks it.
  template <class W>
  W* element(const std::string& name) const {
    W* w = findElement<W>(name);
    if (!w) throw std::runtime_error("layout has no element " + name);
    return w;
  }
  // Makes a widget built in code findable by name, as if the layout held it.
  void exposeElement(const std::string& name, Gtk::Widget& widget) {
    builder_->expose_widget(name, widget);
  }
  // Wires a button's Click to a handler that receives the button, tied to the page's life.
  template <class P>
  void onClick(Gtk::Button* button, void (P::*handler)(Gtk::Button&)) {
    button->signal_clicked().connect(sigc::track_obj(
        [this, button, handler] { (static_cast<P*>(this)->*handler)(*button); }, *this));
  }

 private:
  friend class Frame;
  Glib::RefPtr<Gtk::Builder> builder_;
  Gtk::Widget* root_ = nullptr;
  Frame* frame_ = nullptr;
  NavigationCacheMode cacheMode_ = NavigationCacheMode::Disabled;
  std::string typeName_;
};

class Frame {
 public:
  // Makes a page of a full type name ("Pellora.MainPage"); null when the type is unknown.
  using PageFactory = std::function<std::shared_ptr<Page>(const std::string& typeName)>;
  static constexpr size_t kMaxEnabledPages = 10;

  explicit Frame(PageFactory factory);
  ~Frame();
  // Raised as each frame is made, before its first navigation; tests watch it.
  static sigc::signal<void(Frame&)>& Created();
  Gtk::Widget& widget() { return box_; }

  bool Navigate(const std::string& typeName, std::any parameter = {});
  bool CanGoBack() const { return !back_.empty(); }
  bool CanGoForward() const { return !forward_.empty(); }
  void GoBack();
  void GoForward();
  std::shared_ptr<Page> Content() const { return current_; }
  size_t BackStackDepth() const { return back_.size(); }

  sigc::signal<void(NavigationFailedEventArgs&)> NavigationFailed;
  // Every navigation asked for, with the type name; tests watch it.
  sigc::signal<void(const std::string& typeName, NavigationMode)> NavigationRequested;

  // Kept instances (for tests and diagnostics).
  bool isKept(const std::string& typeName) const;

 private:
  friend class Page;
  struct Entry {
    std::string typeName;
    std::any parameter;
  };
  bool show(Entry target, NavigationMode mode,
            const std::function<void(std::optional<Entry> leaving)>& commitHistory);
  std::shared_ptr<Page> obtain(const std::string& typeName);
  void cacheModeChanged(Page& page);
  void keep(const std::shared_ptr<Page>& page);
  void drop(const std::string& typeName);

  PageFactory factory_;
  Gtk::Box box_;
  std::shared_ptr<Page> current_;
  std::any currentParameter_;
  std::vector<Entry> back_;
  std::vector<Entry> forward_;
  // Kept instances; `lru_` orders the Enabled ones, most recently used last.
  std::map<std::string, std::shared_ptr<Page>> kept_;
  std::list<std::string> lru_;
  bool navigating_ = false;
};

}  // namespace Pellora::platform
