#include "favourites/RecordingViewModel.h"

#include <glibmm/datetime.h>

#include <optional>
#include <vector>

#include "core/global.h"
#include "favourites/pure/record_line.h"
#include "platform/debug.h"
#include "platform/dialog.h"
#include "platform/storage.h"

namespace Pellora {
namespace {

constexpr const char* kEmptyText = "您的收藏夹似乎空空如也";

// The dialog owns itself until it is closed; nobody waits for it.
platform::FireAndForget showWithoutWaiting(std::string text) {
  platform::MessageDialog dialog(std::move(text));
  co_await dialog.ShowAsync();
}

}  // namespace

RecordingViewModel::RecordingViewModel() : Recordings(Gio::ListStore<Recording>::create()) {}

void RecordingViewModel::start() {
  readIndex();
}

platform::FireAndForget RecordingViewModel::readIndex() {
  const std::string name(kFavouritesFile);
  std::optional<std::string> text;
  try {
    const bool exists = co_await platform::LocalFolder::TryGetItemAsync(name);
    if (exists) {
      std::string read = co_await global::readFile(name);
      text = std::move(read);
    }
  } catch (const std::exception& e) {
    // A file that cannot be read is left as it is; the list stays empty.
    platform::writeDebugLine(name + " could not be read: " + e.what());
  }
  if (!text) {
    showWithoutWaiting(kEmptyText);
    co_return;
  }
  if (isEmptyFavourites(*text)) showWithoutWaiting(kEmptyText);

  std::vector<std::string> skipped;
  const std::vector<ParsedRecord> parsed = parseRecords(*text, &skipped);
  for (const auto& line : skipped)
    platform::writeDebugLine(name + ": a line that is no record was passed over: " + line);

  // The local zone is looked up once: each look-up reads the system's zone file.
  const Glib::TimeZone zone = Glib::TimeZone::create_local();
  std::vector<Glib::RefPtr<Recording>> records;
  records.reserve(parsed.size());
  for (const auto& p : parsed) {
    auto record = Recording::create();
    record->id = p.id;
    record->title = p.title;
    record->date = timeStampToDateTime(p.seconds, zone);
    record->url = p.url;
    records.push_back(std::move(record));
  }
  // One change for the whole pass: the list view lays out once instead of once per record.
  Recordings->splice(0, 0, records);
}

std::string RecordingViewModel::timeStampToDateTime(double seconds,
                                                    const Glib::TimeZone& localZone) {
  const Glib::DateTime moment = Glib::DateTime::create_now_utc(0).add_seconds(seconds);
  if (!moment) return {};  // out of the calendar's range
  const Glib::DateTime local = moment.to_timezone(localZone);
  if (!local) return {};
  return local.format("%x %X");
}

void RecordingViewModel::removeRecords(const std::string& id) {
  for (guint i = Recordings->get_n_items(); i-- > 0;) {
    if (Recordings->get_item(i)->id == id) Recordings->remove(i);
  }
}

void RecordingViewModel::reload() {
  Recordings->remove_all();
  readIndex();
}

}  // namespace Pellora
