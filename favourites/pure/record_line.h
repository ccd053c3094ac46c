// The favourites file "fav.db": one record a line, "{id}<QX;Fav>{stored address}<QX;Fav>{title}"
// ended by CR LF, oldest first. Every writer and the reader go through this one piece.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Pellora {

inline constexpr std::string_view kFavouritesFile = "fav.db";
inline constexpr std::string_view kRecordSeparator = "<QX;Fav>";
inline constexpr std::string_view kRecordEnd = "\r\n";
// Stands in a stored address for the forum host, which changes over time.
inline constexpr std::string_view kHostPlaceholder = "***";
// The forum's suffix of every document title; left out of stored titles.
inline constexpr std::string_view kForumTitleSuffix = " Orvane社區";

// One line of the file, ended by CR LF. The id is written in plain decimal digits.
std::string recordLine(int64_t id, std::string_view storedAddress, std::string_view title);
// The same with the id as text, written exactly as given.
std::string recordLine(std::string_view id, std::string_view storedAddress, std::string_view title);

// The part of an address that a stored address replaces by "***": the host name, lower case,
// followed by ":port" when the address names a port other than its scheme's default. The host
// that reopens a favourite carries its port, so the port has to go with the host. Empty when the
// text has no host.
std::string recordHost(std::string_view address);

// The address with every occurrence of `host` ("host" or "host:port") replaced by "***".
std::string storedAddress(std::string_view address, std::string_view host);

// The document title with every " Orvane社區" removed.
std::string storedTitle(std::string_view documentTitle);

struct ParsedRecord {
  std::string id;      // field 1, exactly as read
  std::string url;     // field 2, still holding "***"
  std::string title;   // field 3
  double seconds = 0;  // the id as a number of seconds since 1970-01-01 00:00:00 UTC
};

// The records of the file's text, newest first. The text is split at every CR LF (a lone CR or LF
// splits nothing), empty pieces are passed over, and each piece is split at every "<QX;Fav>";
// fields after the third are ignored. A piece with fewer than three fields, or whose id is not a
// number of seconds within the dates that can be shown, is left out and, when `skipped` is given,
// appended to it so that the caller can report it.
std::vector<ParsedRecord> parseRecords(std::string_view text,
                                       std::vector<std::string>* skipped = nullptr);

// The file's bytes without the records whose id is `id`. Every other line, one that is no record
// included, stays as it was, byte for byte and in its place.
std::string removeRecordLines(std::string_view bytes, std::string_view id);

// True when the text holds no CR LF: a file with no record lines, for files this program writes.
bool isEmptyFavourites(std::string_view text);

}  // namespace Pellora
