// Pages that only the server itself serves (the thread and board content is on TestForum).
#pragma once

#include <string>
#include <string_view>

namespace Pellora::testing {

std::string forumIndexPage(bool signedIn);
std::string loginFormPage(bool retry);
std::string signedInPage(std::string_view user);
std::string boardPage(int fid, int page);
std::string profilePage(std::string_view uid);
std::string picturePage(std::string_view src);
// </head>, a title with the suffix and one post with a picture, around the given markup.
std::string threadLikePage(std::string_view title, std::string_view markup);
std::string notFoundPage();

}  // namespace Pellora::testing
