#include "shell/App.h"

// Page types the frame can make, by full name.
// (each page adds its header and one line below)
#include "reader/MainPage.h"
#include "reader/openIndex.h"
#include "reader/openList.h"
#include "reader/openThread.h"
#include "reader/openHtml.h"
#include "reader/openImage.h"
#include "shell/password.h"
#include "shell/settings.h"
#include "favourites/favorite.h"

namespace Pellora {

template <class P>
void TypeProvider::add(const char* fullName) {
  byName_[fullName] = XamlType{fullName, [] { return std::make_shared<P>(); }};
  byType_[std::type_index(typeid(P))] = fullName;
}

TypeProvider::TypeProvider() {
  add<MainPage>("Pellora.MainPage");
  add<openIndex>("Pellora.openIndex");
  add<openList>("Pellora.openList");
  add<openThread>("Pellora.openThread");
  add<openHtml>("Pellora.openHtml");
  add<openImage>("Pellora.openImage");
  add<settings>("Pellora.settings");
  add<password>("Pellora.password");
  add<favorite>("Pellora.favorite");
}

const XamlType* TypeProvider::GetXamlTypeByName(const std::string& fullName) const {
  auto it = byName_.find(fullName);
  return it == byName_.end() ? nullptr : &it->second;
}

const XamlType* TypeProvider::GetXamlTypeByType(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : GetXamlTypeByName(it->second);
}

}  // namespace Pellora
