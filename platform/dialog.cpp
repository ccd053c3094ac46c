#include "platform/dialog.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

#include "platform/idle.h"

namespace Pellora::platform {

struct MessageDialog::State {
  MessageDialog* owner;
  std::string content;
  bool open = false;
  Gtk::Window* window = nullptr;  // GTK owns the top-level; gtk_window_destroy ends it
  std::vector<std::pair<Gtk::Button*, UICommand>> buttons;
  std::optional<std::optional<UICommand>> result;
  std::coroutine_handle<> waiter;
};

namespace {

constexpr int kDialogInset = 16;
constexpr int kDialogMinWidth = 240;
constexpr int kDialogMaxWidth = 480;

std::vector<MessageDialog*>& shownDialogs() {
  static std::vector<MessageDialog*> dialogs;
  return dialogs;
}

void forget(MessageDialog* dialog) {
  auto& dialogs = shownDialogs();
  dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), dialog), dialogs.end());
}

// Hides the window and deletes it from the main loop, never inside its own event handlers.
void closeWindow(Gtk::Window* window) {
  if (!window) return;
  window->set_visible(false);
  struct Destroy {
    void operator()(GtkWindow* w) const noexcept { gtk_window_destroy(w); }
  };
  keepUntilIdle(std::unique_ptr<GtkWindow, Destroy>(window->gobj()));
}

}  // namespace

void MessageDialog::finish(const std::shared_ptr<State>& state, std::optional<UICommand> result) {
  if (!state->open) return;
  state->open = false;
  state->result.emplace(std::move(result));
  forget(state->owner);
  state->buttons.clear();
  closeWindow(std::exchange(state->window, nullptr));
  // The awaiting code goes on from the main loop, after the click that ended the dialog.
  Glib::signal_idle().connect_once([state] {
    if (auto waiter = std::exchange(state->waiter, {})) waiter.resume();
  });
}

MessageDialog::MessageDialog(std::string content) : state_(std::make_shared<State>()) {
  state_->owner = this;
  state_->content = std::move(content);
}

MessageDialog::~MessageDialog() {
  // Nobody awaits a dialog whose owner is gone.
  state_->waiter = {};
  if (state_->open) {
    state_->open = false;
    forget(this);
    closeWindow(std::exchange(state_->window, nullptr));
  }
}

const std::string& MessageDialog::content() const {
  return state_->content;
}

std::vector<MessageDialog*> MessageDialog::openDialogs() {
  return shownDialogs();
}

sigc::signal<void(MessageDialog&)>& MessageDialog::onShown() {
  static sigc::signal<void(MessageDialog&)> shown;
  return shown;
}

Task<std::optional<UICommand>> MessageDialog::ShowAsync() {
  auto state = state_;  // the dialog's state lives on with this operation
  if (state->open) throw std::logic_error("the dialog is already shown");
  state->result.reset();

  // The role is fixed when the window is made: assistive technology meets an alert dialog.
  auto* gtkWindow = GTK_WINDOW(
      g_object_new(GTK_TYPE_WINDOW, "accessible-role", GTK_ACCESSIBLE_ROLE_ALERT_DIALOG, nullptr));
  Gtk::Window* window = Glib::wrap(gtkWindow);
  window->set_name("dialog");
  window->set_modal(true);
  window->set_resizable(false);
  int parentWidth = 0;
  if (auto* app = g_application_get_default(); app && GTK_IS_APPLICATION(app)) {
    if (GtkWindow* main = gtk_application_get_active_window(GTK_APPLICATION(app))) {
      gtk_window_set_transient_for(window->gobj(), main);
      parentWidth = gtk_widget_get_width(GTK_WIDGET(main));
    }
  }
  // No wider than the window it stands on, so that the text wraps on a phone.
  window->set_default_size(
      std::clamp(parentWidth - 2 * kDialogInset, kDialogMinWidth, kDialogMaxWidth), -1);

  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
  box->set_margin(20);
  auto* text = Gtk::make_managed<Gtk::Label>(state->content);
  text->set_name("content");
  text->set_wrap(true);
  text->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  text->set_natural_wrap_mode(Gtk::NaturalWrapMode::WORD);
  text->set_max_width_chars(40);
  text->set_selectable(false);  // a selectable label opens with its text highlighted
  text->set_xalign(0);
  box->append(*text);

  // Named by the first line and described by the whole text; screen readers read the description
  // of an alert when it opens.
  const std::string name = state->content.substr(0, state->content.find('\n'));
  gtk_accessible_update_property(GTK_ACCESSIBLE(gtkWindow), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 name.c_str(), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 state->content.c_str(), -1);
  gtk_accessible_update_relation(GTK_ACCESSIBLE(gtkWindow), GTK_ACCESSIBLE_RELATION_DESCRIBED_BY,
                                 text->gobj(), nullptr, -1);

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  row->set_halign(Gtk::Align::END);
  std::vector<UICommand> shown = commands;
  if (shown.empty()) shown.push_back({"关闭", std::nullopt});
  std::weak_ptr<State> weak = state;
  for (const auto& command : shown) {
    auto* button = Gtk::make_managed<Gtk::Button>(command.label);
    button->signal_clicked().connect([weak, command] {
      if (auto s = weak.lock()) finish(s, command);
    });
    row->append(*button);
    state->buttons.emplace_back(button, command);
  }
  box->append(*row);
  window->set_child(*box);

  auto keys = Gtk::EventControllerKey::create();
  keys->signal_key_pressed().connect(
      [weak](guint keyval, guint, Gdk::ModifierType) {
        if (keyval != GDK_KEY_Escape) return false;
        if (auto s = weak.lock()) finish(s, std::nullopt);
        return true;
      },
      false);
  window->add_controller(keys);
  window->signal_close_request().connect(
      [weak] {
        if (auto s = weak.lock()) finish(s, std::nullopt);
        return true;
      },
      false);

  state->window = window;
  state->open = true;
  shownDialogs().push_back(this);
  state->window->present();
  // No default command and no command in focus: Enter chooses nothing, Tab reaches the commands.
  state->window->unset_focus();
  onShown().emit(*this);

  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return state->result.has_value(); }
    void await_suspend(std::coroutine_handle<> h) { state->waiter = h; }
    void await_resume() const noexcept {}
  };
  Awaiter answered{state};  // named: g++ 12 destroys a braced temporary in co_await twice
  co_await answered;
  co_return *state->result;
}

void MessageDialog::choose(const std::string& label) {
  for (const auto& [button, command] : state_->buttons) {
    if (command.label == label) {
      g_signal_emit_by_name(button->gobj(), "clicked");
      return;
    }
  }
  throw std::invalid_argument("the dialog has no button " + label);
}

void MessageDialog::dismiss() {
  finish(state_, std::nullopt);
}

}  // namespace Pellora::platform
