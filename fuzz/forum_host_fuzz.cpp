// The forum host rule on arbitrary host texts: a cookie domain is given exactly when GLib's parser
// reads a host name or IP address from the forum address, and it is that host in lower case.
#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/pure/forum_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string host(reinterpret_cast<const char*>(data), size);
  if (host.find('\0') != std::string::npos) return 0;  // no C string holds it
  const std::optional<std::string> domain = Pellora::cookieDomain(host);

  GUri* uri = g_uri_parse(Pellora::forumAddress(host).c_str(), G_URI_FLAGS_NONE, nullptr);
  std::string parsed = uri && g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  if (uri) g_uri_unref(uri);
  for (char& c : parsed) c = g_ascii_tolower(c);
  bool standsInAnAddress = true;
  for (unsigned char c : host)
    if (c <= 0x20 || c == 0x7f || c == '\'' || c == '"' || c == '<' || c == '>' || c == '`' ||
        c == '\\')
      standsInAnAddress = false;
  const bool name =
      !parsed.empty() &&
      (parsed.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-._") == std::string::npos ||
       g_hostname_is_ip_address(parsed.c_str()));

  if (domain.has_value() != (standsInAnAddress && name)) std::abort();
  if (domain && *domain != parsed) std::abort();
  return 0;
}
