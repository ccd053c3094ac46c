/*
 * Shows the stored favourites in a list and lets the user reopen or delete them. The constructor
 * loads the layout and connects the handlers before it attaches the view model's store, because
 * the list widget is found during that connecting; OnStarted then begins the read that fills the
 * store. List items are reused for different records, so the handlers take the record from the
 * item when the event happens. A delete changes the list at once and the file afterwards.
 */
#include "favourites/favorite.h"

#include <stdexcept>

#include "core/global.h"
#include "core/navigation.h"
#include "core/pure/navigation_parameter.h"
#include "favourites/pure/record_line.h"
#include "platform/idle.h"
#include "platform/owned.h"
#include "platform/pure/text.h"

namespace Pellora {

FavoriteItem::FavoriteItem()
    : Gtk::Box(Gtk::Orientation::VERTICAL, 2),
      deleteItem("删除"),
      holding(Gtk::GestureLongPress::create()),
      rightTapped(Gtk::GestureClick::create()) {
  set_name("itemRoot");
  set_margin_start(16);
  set_margin_end(16);
  set_margin_top(8);
  set_margin_bottom(8);
  titleText.set_name("titleText");
  titleText.set_xalign(0);
  titleText.set_wrap(true);
  titleText.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  dateText.set_name("dateText");
  dateText.set_xalign(0);
  dateText.add_css_class("dim-label");
  dateText.add_css_class("caption");
  append(titleText);
  append(dateText);

  deleteItem.set_name("deleteItem");
  deleteItem.add_css_class("flat");
  menu.set_name("itemMenu");
  menu.set_child(deleteItem);
  menu.set_parent(*this);

  rightTapped->set_button(GDK_BUTTON_SECONDARY);
  add_controller(holding);
  add_controller(rightTapped);
}

FavoriteItem::~FavoriteItem() {
  // The popover was attached with set_parent, so it has to be detached by hand before the box is
  // destroyed; GTK expects a widget to have no children left by then.
  menu.unparent();
}

void FavoriteItem::show(const Glib::RefPtr<Recording>& r) {
  record = r;
  if (!r) return;  // the texts stay as they are
  titleText.set_text(r->title);
  dateText.set_text(r->date);
}

favorite::favorite() {
  InitializeComponent();
  ViewModel = std::make_shared<RecordingViewModel>();
  // The selection model wraps the view model's own store, so records added or removed later show
  // up without setting the model again.
  favList->set_model(Gtk::NoSelection::create(ViewModel->Recordings));
}

void favorite::OnStarted() {
  ViewModel->start();
}

void favorite::InitializeComponent() {
  // A second pass would connect every handler again, and one click would then act twice.
  if (_contentLoaded) return;
  _contentLoaded = true;
  loadComponent("ms-appx:///favorite.ui");
  Connect();
}

void favorite::Connect() {
  onClick(element<Gtk::Button>("goBack"), &favorite::goBack);
  favList = element<Gtk::ListView>("favList");
  favList->set_single_click_activate(true);
  favList->signal_activate().connect(sigc::mem_fun(*this, &favorite::ListView_ItemClick));
  auto factory = Gtk::SignalListItemFactory::create();
  factory->signal_setup().connect(sigc::mem_fun(*this, &favorite::setupItem));
  factory->signal_bind().connect(sigc::mem_fun(*this, &favorite::bindItem));
  factory->signal_unbind().connect(sigc::mem_fun(*this, &favorite::unbindItem));
  favList->set_factory(factory);
}

void favorite::setupItem(const Glib::RefPtr<Gtk::ListItem>& listItem) {
  auto* item = Gtk::make_managed<FavoriteItem>();
  // The lambdas hold a bare pointer to the page, so track_obj ties each connection to it and
  // breaks the connection when the page is destroyed. The item needs no such tie, since the
  // gestures and the button are its own members.
  item->holding->signal_pressed().connect(
      sigc::track_obj([this, item](double, double) { ListView_Holding(*item); }, *this));
  item->rightTapped->signal_pressed().connect(
      sigc::track_obj([this, item](int, double, double) { StackPanel_RightTapped(*item); }, *this));
  item->deleteItem.signal_clicked().connect(
      sigc::track_obj([this, item] { deleteItem(*item); }, *this));
  listItem->set_child(*item);
}

void favorite::bindItem(const Glib::RefPtr<Gtk::ListItem>& listItem) {
  auto* item = dynamic_cast<FavoriteItem*>(listItem->get_child());
  auto record = std::dynamic_pointer_cast<Recording>(listItem->get_item());
  if (!record)
    throw std::invalid_argument(
        "Incorrect type passed into template. Based on the x:DataType global::Pellora.Recording "
        "was expected.");
  if (item) item->show(record);
}

void favorite::unbindItem(const Glib::RefPtr<Gtk::ListItem>& listItem) {
  if (auto* item = dynamic_cast<FavoriteItem*>(listItem->get_child())) item->show(nullptr);
}

void favorite::ListView_ItemClick(guint position) {
  const auto record = ViewModel->Recordings->get_item(position);
  if (!record || !frame()) return;
  NavigationParameter parameter;
  const std::string host = global::currentForumHost();
  parameter["url"] = platform::replaceAll(record->url, kHostPlaceholder, host);
  frame()->Navigate(global::threadPage(), parameter);
}

void favorite::ListView_Holding(FavoriteItem& sender) {
  // The press is the menu's: it does not go on to open the record.
  sender.holding->set_state(Gtk::EventSequenceState::CLAIMED);
  sender.menu.popup();
}

void favorite::StackPanel_RightTapped(FavoriteItem& sender) {
  sender.rightTapped->set_state(Gtk::EventSequenceState::CLAIMED);
  sender.menu.popup();
}

void favorite::deleteItem(FavoriteItem& sender) {
  // This reference is taken first because removing the record can unbind the item, which clears
  // sender.record. It also keeps the id alive while removeRecords, which receives it by reference,
  // drops the store's own reference.
  const auto target = sender.record;
  sender.menu.popdown();
  if (!target) return;
  // The handler that runs inside the item may just have taken it out of the list.
  platform::keepUntilIdle(platform::retain(sender.gobj()));
  ViewModel->removeRecords(target->id);
  deleteRecords(target->id);
}

platform::FireAndForget favorite::deleteRecords(std::string id) {
  // From the file itself, so that every line the list does not show stays as it is. The change
  // is named: g++ 12 destroys a closure made inside the awaited expression twice.
  std::function<std::string(std::string)> change = [id](std::string bytes) {
    return removeRecordLines(bytes, id);
  };
  platform::SaveResult saved =
      co_await global::editFile(std::string(kFavouritesFile), std::move(change));
  if (saved.ok()) co_return;
  // The record has already left the list, so the list is read again to match what the file still
  // holds.
  ViewModel->reload();
  co_await global::showWithOk(kDeleteFailedText + saved.message());
}

void favorite::goBack(Gtk::Button&) {
  ::Pellora::goBack(*this);
}

}  // namespace Pellora
