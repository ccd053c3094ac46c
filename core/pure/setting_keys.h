// The keys of the local settings. Stored files carry them: their text never changes.
#pragma once

namespace Pellora::settingKeys {

// The protected form of the app-lock password; none or empty: no lock.
inline constexpr char kPassword[] = "password";
// Switches, "1" when on, missing or empty when off. Each switch's element name is its key.
inline constexpr char kAutoUrl[] = "autoUrl";
inline constexpr char kAutoUrlZeph[] = "autoUrlZeph";
inline constexpr char kDisAvatar[] = "disAvatar";
inline constexpr char kDisPic[] = "disPic";
// What the address service answered: the forum host, its address and the whole answer.
inline constexpr char kPrivateUrl[] = "privateUrl";
inline constexpr char kMainUrl[] = "mainUrl";
inline constexpr char kNewHtml[] = "newHtml";
// The board and the thread that the list and thread pages open.
inline constexpr char kOpenListUrl[] = "openListUrl";
inline constexpr char kOpenThreadUrl[] = "openThreadUrl";

}  // namespace Pellora::settingKeys
