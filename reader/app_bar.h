// The forum app bar's commands, each with the one icon and Chinese label every page shows for it.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

namespace Pellora {

// Gives a button of a layout the name, icon, tooltip and accessible label of the command its id
// names. Throws for an id of no known command.
void dressAppBarButton(Gtk::Button& button);

// Lays out the app bar in `bar`: the commands every forum page has around the page's own buttons,
// which the layout holds bare (an id only) in the order they show. Each button gets its command's
// look, flat; `expose` makes each one built here findable by name.
// Throws for a button of no known command.
void buildAppBar(Gtk::Box& bar,
                 const std::function<void(const std::string&, Gtk::Widget&)>& expose);

}  // namespace Pellora
