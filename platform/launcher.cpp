/*
 * Hands web addresses to the desktop through GIO's asynchronous launch, or to the recorder while
 * one is set, whose return value then becomes the result.
 */
#include "platform/launcher.h"

#include <gio/gio.h>

#include "platform/debug.h"
#include "platform/owned.h"
#include "platform/pure/address.h"

namespace Pellora::platform {
namespace {
std::function<bool(const std::string&)>& recorder() {
  static std::function<bool(const std::string&)> r;
  return r;
}

// An address that splitAddress cannot take apart counts as non-web, so it is refused too.
bool isWebAddress(const std::string& uri) {
  const auto parts = splitAddress(uri);
  return parts && isWebScheme(parts->scheme);
}
}  // namespace

namespace {
FireAndForget launchUnobserved(std::string uri) {
  co_await Launcher::LaunchUriAsync(std::move(uri));
}
}  // namespace

void Launcher::launchAndForget(std::string uri) {
  launchUnobserved(std::move(uri));
}

void Launcher::setRecorder(std::function<bool(const std::string&)> r) {
  recorder() = std::move(r);
}

Task<bool> Launcher::LaunchUriAsync(std::string uri) {
  if (!isWebAddress(uri)) {
    writeDebugLine("launcher: refused to hand on a non-web address: " + uri);
    co_return false;
  }
  // Asked only after the scheme check, so a recorder never receives a refused address.
  if (recorder()) co_return recorder()(uri);
  auto result = co_await GAsync([&](GAsyncReadyCallback cb, gpointer data) {
    g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, cb, data);
  });
  Owned<GError> error;
  // The out() temporary fills error when this statement ends, so error can be read only from the
  // next one; a failed launch is logged and returned as false, not thrown.
  const bool ok = g_app_info_launch_default_for_uri_finish(result.get(), out(error));
  if (error) writeDebugLine(std::string("launcher: ") + error->message);
  co_return ok;
}

}  // namespace Pellora::platform
