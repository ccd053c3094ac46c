// One favourite as the favourites list shows it.
#pragma once

#include <glibmm/object.h>
#include <glibmm/refptr.h>

#include <string>

namespace Pellora {

// A GObject only so that a Gio::ListStore can hold it; it has no properties or signals of its own.
class Recording : public Glib::Object {
 public:
  static Glib::RefPtr<Recording> create() {
    return Glib::make_refptr_for_instance(new Recording());
  }

  std::string id;  // the record's key: its Unix seconds, as read
  std::string title;
  std::string date;  // shown in place of the id
  std::string url;   // the stored address, "***" in place of the forum host

 protected:
  Recording() = default;
};

}  // namespace Pellora
