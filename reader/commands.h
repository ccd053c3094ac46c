// The app-bar commands that do the same on every page that shows them, by element name.
#pragma once

#include <string>

#include "platform/page.h"

namespace Pellora {

// "goFav", "goSettings" and "goMain" go to their page, "goExit" ends the application. False for
// any other name, which is the page's own to run.
bool runSharedCommand(platform::Page& page, const std::string& name);

}  // namespace Pellora
