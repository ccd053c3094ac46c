// Owning pointers for the C objects of GLib, GIO, libsoup and WebKit: each type's one release
// call lives here, so that no path of the layer frees or forgets a reference by hand.
//
//   Owned<GUri> uri = own(g_uri_parse(...));      // adopts a returned reference
//   Owned<GError> error;  f(..., out(error));     // adopts what an out-parameter returns
//   Owned<SoupSession> s = retain(session_);      // takes a reference of its own
#pragma once

#include <gio/gio.h>

#include <memory>

typedef struct _SoupCookie SoupCookie;
typedef struct _WebKitFeatureList WebKitFeatureList;
typedef struct _WebKitUserScript WebKitUserScript;

extern "C" {
void soup_cookie_free(SoupCookie* cookie);
void webkit_feature_list_unref(WebKitFeatureList* list);
void webkit_user_script_unref(WebKitUserScript* script);
}

namespace Pellora::platform {

// Releases one reference. Any type without its own entry below is taken for a GObject.
template <class T>
struct Release {
  void operator()(T* p) const noexcept { g_object_unref(p); }
};

#define PELLORA_RELEASE(T, call)                      \
  template <>                                         \
  struct Release<T> {                                 \
    void operator()(T* p) const noexcept { call(p); } \
  }

PELLORA_RELEASE(char, g_free);
PELLORA_RELEASE(GError, g_error_free);
PELLORA_RELEASE(GBytes, g_bytes_unref);
PELLORA_RELEASE(GUri, g_uri_unref);
PELLORA_RELEASE(GKeyFile, g_key_file_unref);
PELLORA_RELEASE(GVariant, g_variant_unref);
PELLORA_RELEASE(GHashTable, g_hash_table_unref);
PELLORA_RELEASE(GDir, g_dir_close);
PELLORA_RELEASE(GList, g_list_free);  // the links only: OwnedList releases the items too
PELLORA_RELEASE(GSList, g_slist_free);
PELLORA_RELEASE(SoupCookie, soup_cookie_free);
PELLORA_RELEASE(WebKitFeatureList, webkit_feature_list_unref);
PELLORA_RELEASE(WebKitUserScript, webkit_user_script_unref);

#undef PELLORA_RELEASE

template <class T>
using Owned = std::unique_ptr<T, Release<T>>;

// A list that owns its items as well as its links.
template <class Item>
struct ReleaseItems {
  static void item(gpointer p) noexcept { Release<Item>{}(static_cast<Item*>(p)); }
  void operator()(GList* list) const noexcept { g_list_free_full(list, item); }
  void operator()(GSList* list) const noexcept { g_slist_free_full(list, item); }
};
template <class Item>
using OwnedList = std::unique_ptr<GList, ReleaseItems<Item>>;
template <class Item>
using OwnedSList = std::unique_ptr<GSList, ReleaseItems<Item>>;

// Adopts a reference that the caller already holds (a `transfer full` return).
template <class T>
Owned<T> own(T* p) noexcept {
  return Owned<T>(p);
}

// Takes a reference of its own to a GObject that someone else holds.
template <class T>
Owned<T> retain(T* p) noexcept {
  return Owned<T>(p ? static_cast<T*>(g_object_ref(p)) : nullptr);
}

// The `T**` out-parameter of a C call: the owner is emptied, and what the call stores there goes
// into it at the end of the full expression.
template <class T>
class Out {
 public:
  explicit Out(Owned<T>& owner) noexcept : owner_(owner) { owner_.reset(); }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;
  ~Out() {
    if (raw_) owner_.reset(raw_);
  }
  operator T**() noexcept { return &raw_; }

 private:
  Owned<T>& owner_;
  T* raw_ = nullptr;
};

template <class T>
Out<T> out(Owned<T>& owner) noexcept {
  return Out<T>(owner);
}

}  // namespace Pellora::platform
