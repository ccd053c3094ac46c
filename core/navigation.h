// Navigation helpers that several pages share.
#pragma once

#include "platform/page.h"

namespace Pellora {

// The back buttons of the favourites and settings pages: the frame goes back one page. Both
// pages are only ever reached from another page, so there is always one to go back to.
inline void goBack(platform::Page& page) {
  if (page.frame()) page.frame()->GoBack();
}

}  // namespace Pellora
