/*
 * Maps page names and C++ types to factories, filled once in the constructor. The type map holds
 * only names, so a lookup by type goes on through the name map and both ways reach the same entry.
 */
#include "shell/App.h"

// Page types the frame can make, by full name.
// (each page adds its header and one line below)
#include "core/pure/page_names.h"
#include "favourites/favorite.h"
#include "reader/MainPage.h"
#include "reader/openHtml.h"
#include "reader/openImage.h"
#include "reader/openIndex.h"
#include "reader/openList.h"
#include "reader/openThread.h"
#include "shell/password.h"
#include "shell/settings.h"

namespace Pellora {

template <class P>
void TypeProvider::add(const char* fullName) {
  // The factory captures nothing and makes a new page at every call. Adding a name twice would
  // replace the earlier entry.
  byName_[fullName] = XamlType{fullName, [] { return std::make_shared<P>(); }};
  byType_[std::type_index(typeid(P))] = fullName;
}

TypeProvider::TypeProvider() {
  add<MainPage>(pages::kMainPage);
  add<openIndex>(pages::kOpenIndex);
  add<openList>(pages::kOpenList);
  add<openThread>(pages::kOpenThread);
  add<openHtml>(pages::kOpenHtml);
  add<openImage>(pages::kOpenImage);
  add<settings>(pages::kSettings);
  add<password>(pages::kPassword);
  add<favorite>(pages::kFavorite);
}

const XamlType* TypeProvider::GetXamlTypeByName(const std::string& fullName) const {
  auto it = byName_.find(fullName);
  // Points into the map, so it must not outlive the provider; an unknown name gives nullptr.
  return it == byName_.end() ? nullptr : &it->second;
}

const XamlType* TypeProvider::GetXamlTypeByType(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : GetXamlTypeByName(it->second);
}

}  // namespace Pellora
