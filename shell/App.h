// The application object: start-up, the root frame and the choice of the first page.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "core/build_settings.h"
#include "platform/application.h"

namespace Pellora {

// What the frame knows of a page type: its full name and how to make one.
struct XamlType {
  std::string FullName;
  std::function<std::shared_ptr<platform::Page>()> ActivateInstance;
};

class TypeProvider {
 public:
  TypeProvider();
  const XamlType* GetXamlTypeByName(const std::string& fullName) const;
  const XamlType* GetXamlTypeByType(std::type_index type) const;

 private:
  template <class P>
  void add(const char* fullName);
  std::map<std::string, XamlType> byName_;
  std::map<std::type_index, std::string> byType_;
};

class App : public platform::Application {
 public:
  explicit App(BuildSettings settings);

  void InitializeComponent();

  const XamlType* GetXamlType(const std::string& fullName);
  const XamlType* GetXamlType(std::type_index type);
  std::vector<std::string> GetXmlnsDefinitions() const { return {}; }

  void OnLaunched(const platform::LaunchActivatedEventArgs& e) override;

 private:
  void OnSuspending(platform::SuspendingEventArgs& e);
  void OnNavigationFailed(platform::NavigationFailedEventArgs& e);
  std::shared_ptr<platform::Page> createPage(const std::string& fullName);

  bool _contentLoaded = false;
  std::unique_ptr<TypeProvider> _provider;
};

// Makes the packaged files available; the application does it at construction.
void registerResources();

// The process entry.
struct Program {
  static int Main(int argc, char** argv);
};

}  // namespace Pellora
