// The rewrite of a fetched thread page before the web view shows it: pictures become placeholders
// that keep their address, avatar scripts become a green dot, picture taps read the kept address
// (made absolute), and a base address element makes relative addresses resolve against the forum.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Pellora {

// Where the thread page came from.
struct ThreadOrigin {
  std::string scheme;
  std::string host;
  std::optional<int> port;
};

namespace rewriteRules {

inline constexpr std::string_view picturePattern = "<(img|input) src='(.*?)'";
inline constexpr std::string_view pictureReplacement = "<$1 src='' width='30' alt='$2'";
inline constexpr std::string_view avatarPattern =
    R"re(<SCRIPT>showface\('<BR><span style="padding:10px 0;" id="face[0-9]+"><img(.*?)\/></span>'\);<\/SCRIPT>)re";
inline constexpr std::string_view avatarReplacement = "<font color=green>●</font>";
inline constexpr std::string_view tapHandler = "&src='+encodeURIComponent(this.src)";
// The kept address as the forum wrote it, made absolute against the base element when relative
// ("window.URL": in a handler attribute, a bare "URL" is the document's address).
inline constexpr std::string_view tapHandlerReplacement =
    "&src='+encodeURIComponent(/^[a-z][a-z0-9+.-]*:/i.test(this.alt)?this.alt:"
    "new window.URL(this.alt,document.baseURI).href)";
inline constexpr std::string_view headEnd = "</head>";

// The base address element, then the closing head tag: "<base
// href='scheme://host[:port]/'></head>".
std::string headEndReplacement(const ThreadOrigin& origin);

}  // namespace rewriteRules

std::string rewriteHtml(std::string_view text, const ThreadOrigin& origin);

}  // namespace Pellora
