// The full type names of the pages, by which the frame makes them and keeps them.
#pragma once

namespace Pellora::pages {

inline constexpr char kMainPage[] = "Pellora.MainPage";
inline constexpr char kOpenIndex[] = "Pellora.openIndex";
inline constexpr char kOpenList[] = "Pellora.openList";
inline constexpr char kOpenThread[] = "Pellora.openThread";
inline constexpr char kOpenHtml[] = "Pellora.openHtml";
inline constexpr char kOpenImage[] = "Pellora.openImage";
inline constexpr char kSettings[] = "Pellora.settings";
inline constexpr char kPassword[] = "Pellora.password";
inline constexpr char kFavorite[] = "Pellora.favorite";

}  // namespace Pellora::pages
