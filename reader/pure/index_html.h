// The board index page's text: the packaged template pointed at the forum host.
#pragma once

#include <string>
#include <string_view>

namespace Pellora {

// The template with "<base href='http://" + host + "/'>" in front of every "</head>" (exactly so,
// lower case), then, when `signedIn`, every "var winduser = ''" made "var winduser = '1'".
std::string indexHtml(std::string_view templateText, std::string_view host, bool signedIn);

}  // namespace Pellora
