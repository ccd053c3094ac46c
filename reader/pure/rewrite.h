// The rewrite of a fetched thread page before the web view shows it: pictures become placeholders
// that keep their address, avatar scripts become a green dot, picture taps read the kept address,
// and a base address element makes relative addresses resolve against the forum.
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
inline constexpr std::string_view tapHandlerReplacement = "&src='+encodeURIComponent(this.alt)";
inline constexpr std::string_view headEnd = "</head>";

// The base address element, then the closing head tag: "<base
// href='scheme://host[:port]/'></head>".
std::string headEndReplacement(const ThreadOrigin& origin);

}  // namespace rewriteRules

std::string rewriteHtml(std::string_view text, const ThreadOrigin& origin);

}  // namespace Pellora
