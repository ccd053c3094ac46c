/*
 * Builds the app bar from one table that ties a command's name to its icon and label. The buttons
 * a layout already holds are dressed in place by their ids, then the common ones are created
 * around them. The name set on each button is what click handlers later read, so it must match the
 * names they compare with.
 */
#include "reader/app_bar.h"

#include <stdexcept>
#include <string_view>

namespace Pellora {
namespace {

struct AppBarCommand {
  const char* name;  // element name, which the page's click handler dispatches on
  const char* icon;
  const char* label;  // tooltip and accessible name
};

// A button whose name has no row here makes dress throw, so a new command needs its row first.
constexpr AppBarCommand kCommands[] = {
    {"goBack", "go-previous-symbolic", "后退"},
    {"goForward", "go-next-symbolic", "前进"},
    {"goClose", "window-close-symbolic", "关闭"},
    {"goRefresh", "view-refresh-symbolic", "刷新"},
    {"goIndex", "go-home-symbolic", "版块首页"},
    {"goAddFav", "bookmark-new-symbolic", "收藏本帖"},
    {"goFav", "user-bookmarks-symbolic", "收藏夹"},  // the list of what goAddFav adds
    {"goSettings", "emblem-system-symbolic", "设置"},
    {"goMain", "network-server-symbolic", "地址页"},
    {"goExit", "application-exit-symbolic", "退出"},
};

constexpr const char* kLeading[] = {"goBack", "goForward"};
constexpr const char* kTrailing[] = {"goFav", "goSettings", "goMain", "goExit"};

const AppBarCommand* find(std::string_view name) {
  for (const auto& command : kCommands)
    if (name == command.name) return &command;
  return nullptr;
}

void dress(Gtk::Button& button, const std::string& name) {
  const AppBarCommand* command = find(name);
  if (!command) throw std::runtime_error("no app-bar command " + name);
  button.set_name(name);
  button.set_icon_name(command->icon);
  button.set_tooltip_text(command->label);
  // The button shows only an icon, so assistive tools need the label set separately. The -1 ends
  // the argument list.
  gtk_accessible_update_property(GTK_ACCESSIBLE(button.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 command->label, -1);
}

Gtk::Button& made(const std::string& name,
                  const std::function<void(const std::string&, Gtk::Widget&)>& expose) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  dress(*button, name);
  expose(name, *button);
  return *button;
}

}  // namespace

void dressAppBarButton(Gtk::Button& button) {
  const char* id = gtk_buildable_get_buildable_id(GTK_BUILDABLE(button.gobj()));
  if (!id) throw std::runtime_error("app-bar button without an id");
  dress(button, id);
}

void buildAppBar(Gtk::Box& bar,
                 const std::function<void(const std::string&, Gtk::Widget&)>& expose) {
  // Flat and without spacing, so that nine buttons fit a phone's width.
  bar.set_spacing(0);
  bar.set_homogeneous(true);
  // Runs before the common buttons are added: those have no layout id, and dressAppBarButton would
  // throw on them.
  for (Gtk::Widget* child = bar.get_first_child(); child; child = child->get_next_sibling()) {
    auto* button = dynamic_cast<Gtk::Button*>(child);
    if (!button) throw std::runtime_error("app bar holds an element that is no button");
    dressAppBarButton(*button);
  }
  // Each prepend goes to the very front, hence the reverse walk: "goForward" first, then "goBack"
  // before it. A layout with "goClose" and "goRefresh" ends up as goBack, goForward, goClose,
  // goRefresh, goFav, goSettings, goMain, goExit.
  for (auto it = std::rbegin(kLeading); it != std::rend(kLeading); ++it)
    bar.prepend(made(*it, expose));
  for (const char* name : kTrailing) bar.append(made(name, expose));
  // Comes last so that it reaches the layout's buttons and the created ones alike.
  for (Gtk::Widget* child = bar.get_first_child(); child; child = child->get_next_sibling())
    child->add_css_class("flat");
}

}  // namespace Pellora
