#include "favourites/addFav.h"

#include <cxxabi.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <typeinfo>

#include "core/global.h"
#include "core/pure/unix_seconds.h"
#include "favourites/pure/record_line.h"
#include "platform/dialog.h"
#include "platform/pure/utf8.h"

namespace Pellora {
namespace {

std::string typeName(const std::type_info* type) {
  if (!type) return "unknown error";
  int status = 0;
  char* readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  std::string name = status == 0 && readable ? readable : type->name();
  std::free(readable);
  return name;
}

// The failure as a whole: its kind, its message and the step it arose in.
std::string failureText(const std::type_info* type, const std::string& message, const char* step) {
  return typeName(type) + ": " + message + "\n   at addFav: " + step;
}

}  // namespace

platform::FireAndForget addFavourite(std::shared_ptr<platform::Page> page, platform::WebView& web,
                                     std::string thisUri, bool addressBeforeRead) {
  const int64_t id = unixSeconds();
  std::string address;
  if (addressBeforeRead) address = web.source().empty() ? thisUri : web.source();

  const char* step = "taking the address";
  std::optional<std::string> failure;
  try {
    if (addressBeforeRead && address.empty()) throw std::runtime_error("the page has no address");
    step = "reading fav.db";
    // The read, the new line and the save are one step among the file's saves, so that an add
    // or a delete running meanwhile loses nothing.
    // Named: g++ 12 destroys a closure made inside the awaited expression twice.
    std::function<std::string(std::string)> change = [&](std::string bytes) {
      std::string text = platform::fileText(bytes);
      if (!addressBeforeRead) {
        step = "taking the address";
        if (web.source().empty()) throw std::runtime_error("the web view shows no address");
        address = web.source();
      }
      step = "forming the record line";
      text += recordLine(id, storedAddress(address, recordHost(thisUri)),
                         storedTitle(web.documentTitle()));
      step = "saving fav.db";
      return text;
    };
    platform::SaveResult saved =
        co_await global::editFile(std::string(kFavouritesFile), std::move(change));
    if (!saved.ok()) std::rethrow_exception(saved.error);
  } catch (const std::exception& e) {
    failure = failureText(&typeid(e), e.what(), step);
  } catch (...) {
    failure = failureText(abi::__cxa_current_exception_type(), "", step);
  }

  platform::MessageDialog dialog(failure ? *failure : "收藏成功");
  co_await dialog.ShowAsync();
  (void)page;
}

}  // namespace Pellora
