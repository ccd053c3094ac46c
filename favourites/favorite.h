// The favourites page: the records of "fav.db", newest first; reopen, delete, go back.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "favourites/Recording.h"
#include "favourites/RecordingViewModel.h"
#include "platform/page.h"

namespace Pellora {

// The root of one list item: the record's title and date, and its menu with the one delete entry.
class FavoriteItem : public Gtk::Box {
 public:
  FavoriteItem();
  ~FavoriteItem() override;

  // Shows the record, or forgets it (nothing) when the list item is unbound.
  void show(const Glib::RefPtr<Recording>& record);

  Glib::RefPtr<Recording> record;  // the item's data context
  Gtk::Label titleText;
  Gtk::Label dateText;
  Gtk::Button deleteItem;  // before the menu that holds it, so that it goes after it
  Gtk::Popover menu;
  Glib::RefPtr<Gtk::GestureLongPress> holding;
  Glib::RefPtr<Gtk::GestureClick> rightTapped;
};

class favorite : public platform::Page {
 public:
  favorite();
  void OnStarted() override;

  // Said, followed by the error's message, when a delete did not reach the file.
  static constexpr const char* kDeleteFailedText = "删除收藏失败：";

  std::shared_ptr<RecordingViewModel> ViewModel;
  Gtk::ListView* favList = nullptr;

 private:
  void InitializeComponent();
  void Connect();
  void setupItem(const Glib::RefPtr<Gtk::ListItem>& listItem);
  void bindItem(const Glib::RefPtr<Gtk::ListItem>& listItem);
  void unbindItem(const Glib::RefPtr<Gtk::ListItem>& listItem);

  void ListView_ItemClick(guint position);
  void ListView_Holding(FavoriteItem& sender);
  void StackPanel_RightTapped(FavoriteItem& sender);
  void deleteItem(FavoriteItem& sender);
  // Writes the file without the records of that id; on a failure says so and shows the file.
  platform::FireAndForget deleteRecords(std::string id);
  void goBack(Gtk::Button& sender);

  bool _contentLoaded = false;
};

}  // namespace Pellora
