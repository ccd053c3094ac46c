// The favourites page's model: the records of "fav.db", newest first.
#pragma once

#include <giomm/liststore.h>
#include <glibmm/timezone.h>

#include <memory>
#include <string>

#include "favourites/Recording.h"
#include "platform/task.h"

namespace Pellora {

class RecordingViewModel : public std::enable_shared_from_this<RecordingViewModel> {
 public:
  // A model with an empty list; a shared_ptr must own it before start() or reload().
  RecordingViewModel();
  // Starts the first read of the file, not waited for.
  void start();

  // Tells its observers of each record added or removed; the store itself never changes.
  const Glib::RefPtr<Gio::ListStore<Recording>> Recordings;

  // Removes every record whose id is `id` from the list.
  void removeRecords(const std::string& id);
  // Empties the list and reads the file again.
  void reload();

 private:
  platform::FireAndForget readIndex();
  // Seconds since 1970-01-01 00:00:00 UTC as the user's short date and long time in `localZone`.
  static std::string timeStampToDateTime(double seconds, const Glib::TimeZone& localZone);
};

}  // namespace Pellora
