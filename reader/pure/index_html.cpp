/*
 * Fills in the packaged index page by plain text replacement; a template spelled differently
 * passes through unchanged, without an error.
 */
#include "reader/pure/index_html.h"

#include "platform/pure/text.h"

namespace Pellora {

std::string indexHtml(std::string_view templateText, std::string_view host, bool signedIn) {
  const std::string base = "<base href='http://" + std::string(host) + "/'></head>";
  std::string text = platform::replaceAll(templateText, "</head>", base);
  if (signedIn) text = platform::replaceAll(text, "var winduser = ''", "var winduser = '1'");
  return text;
}

}  // namespace Pellora
