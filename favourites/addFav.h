// The add-favourite command of the two thread pages.
#pragma once

#include <memory>
#include <string>

#include "platform/page.h"
#include "platform/task.h"
#include "platform/webview.h"

namespace Pellora {

// Appends a record of the thread shown in `web` to "fav.db" and shows "收藏成功" once the file
// holds it. `thisUri` is the page's thread address, whose host the stored address leaves out.
// The rewriting page takes the address before the file is read, the web view's address or else
// `thisUri` (addressBeforeRead); the plain page takes the web view's address after the read. On
// any failure, no address included, nothing is written and a dialog shows the error's type,
// message and step. `page` owns `web` and is held until the add ends.
platform::FireAndForget addFavourite(std::shared_ptr<platform::Page> page, platform::WebView& web,
                                     std::string thisUri, bool addressBeforeRead);

}  // namespace Pellora
