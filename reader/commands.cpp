/*
 * Looks the name up in a table of page commands and navigates the page's frame on a match;
 * "goExit" is handled apart because it has no target page.
 */
#include "reader/commands.h"

#include "core/pure/page_names.h"
#include "platform/application.h"

namespace Pellora {
namespace {

struct PageCommand {
  const char* name;
  const char* page;
};

constexpr PageCommand kPageCommands[] = {
    {"goFav", pages::kFavorite},
    {"goSettings", pages::kSettings},
    {"goMain", pages::kMainPage},
};

}  // namespace

bool runSharedCommand(platform::Page& page, const std::string& name) {
  for (const auto& command : kPageCommands) {
    if (name == command.name) {
      page.frame()->Navigate(command.page);
      return true;
    }
  }
  // False tells the caller that nothing ran, so it can try its own commands.
  if (name != "goExit") return false;
  platform::Application::Current()->Exit();
  return true;
}

}  // namespace Pellora
