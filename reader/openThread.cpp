/*
 * Lets the web view load a thread directly and supplies the steps that ThreadPageBase leaves to
 * its subclasses. The elements are connected before startThreadPage runs, since opening the thread
 * needs the web view.
 */
#include "reader/openThread.h"

#include "favourites/addFav.h"

namespace Pellora {

openThread::openThread() {
  InitializeComponent();
  startThreadPage();
}

void openThread::InitializeComponent() {
  if (_contentLoaded) return;
  _contentLoaded = true;
  loadComponent("ms-appx:///openThread.ui");
  Connect();
}

void openThread::Connect() {
  connectThreadElements();
}

void openThread::openThreadAddress() {
  web->navigate(thisUri);
}

void openThread::webStart(platform::NavigationStartingEventArgs& args) {
  const std::optional<std::string> text = routedAddress(args);
  if (!text) return;
  // Thread links and everything else load in place.
  leaveOnBoardLink(args, *text);
}

void openThread::refreshCommand() {
  web->refresh();
}

void openThread::addFavCommand() {
  addFav();
}

platform::FireAndForget openThread::addFav() {
  // The shared pointer gives the favourite task its own hold on this page.
  return addFavourite(shared_from_this(), *web, thisUri, false);
}

}  // namespace Pellora
