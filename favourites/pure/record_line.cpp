/*
 * Builds, splits and filters the favourites file's text, without touching the file itself. An
 * added favourite passes through recordHost, storedAddress and storedTitle before recordLine joins
 * the parts. parseRecords and removeRecordLines both rely on readRecord to decide what a record
 * is, so a line that the list passes over is also one that a delete leaves alone.
 */
#include "favourites/pure/record_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/pure/address.h"
#include "platform/pure/text.h"
#include "platform/pure/utf8.h"

namespace Pellora {
namespace {

// 0001-01-02 and 9999-12-30 UTC: a day inside the dates a calendar can show, so that no time
// zone's offset carries a record out of them.
constexpr double kEarliestSeconds = -62135596800.0 + 86400.0;
constexpr double kLatestSeconds = 253402300799.0 - 86400.0;

bool readSeconds(std::string_view text, double& seconds) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, seconds);
  // The whole field must be a number: "12x" stops before the end and fails. The finite check is
  // needed because from_chars also accepts "inf" and "nan".
  return ec == std::errc() && ptr == end && std::isfinite(seconds) && seconds >= kEarliestSeconds &&
         seconds <= kLatestSeconds;
}

// The first three fields of the piece; false when it is no record: fewer than three fields, or
// an id that is no number of seconds within the dates that can be shown.
bool readRecord(std::string_view piece, std::string_view (&fields)[3], double& seconds) {
  size_t count = 0;
  for (size_t start = 0; count < 3;) {
    const size_t end = piece.find(kRecordSeparator, start);
    // Empty fields count, so "5<QX;Fav><QX;Fav>" is a record with no address and no title, while
    // "5<QX;Fav>a" stops at two fields and is none. A fourth field is cut off at its separator.
    fields[count++] = piece.substr(start, end == std::string_view::npos ? end : end - start);
    if (end == std::string_view::npos) break;
    start = end + kRecordSeparator.size();
  }
  return count == 3 && readSeconds(fields[0], seconds);
}

}  // namespace

std::string recordLine(std::string_view id, std::string_view storedAddress,
                       std::string_view title) {
  std::string line;
  line.reserve(id.size() + storedAddress.size() + title.size() + 2 * kRecordSeparator.size() +
               kRecordEnd.size());
  line.append(id).append(kRecordSeparator).append(storedAddress).append(kRecordSeparator);
  line.append(title).append(kRecordEnd);
  return line;
}

std::string recordLine(int64_t id, std::string_view storedAddress, std::string_view title) {
  // The temporary string lives until the call returns, and the line holds a copy of it, so the
  // view does not dangle.
  return recordLine(std::string_view(std::to_string(id)), storedAddress, title);
}

std::string recordHost(std::string_view address) {
  const auto parts = platform::splitAddress(address);
  if (!parts || !parts->hasAuthority || parts->host.empty()) return {};
  const std::string scheme = platform::asciiLower(parts->scheme);
  std::string host = platform::asciiLower(parts->host);
  const std::string_view port = parts->port;
  const bool defaultPort =
      (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
  // Port 80 is dropped for http but kept for https, where "a.test" with port 80 gives "a.test:80".
  if (!port.empty() && !defaultPort) host.append(":").append(port);
  return host;
}

std::string storedAddress(std::string_view address, std::string_view host) {
  return platform::replaceAll(address, host, kHostPlaceholder);
}

std::string storedTitle(std::string_view documentTitle) {
  return platform::replaceAll(documentTitle, kForumTitleSuffix, "");
}

bool isEmptyFavourites(std::string_view text) {
  return text.find(kRecordEnd) == std::string_view::npos;
}

std::vector<ParsedRecord> parseRecords(std::string_view text, std::vector<std::string>* skipped) {
  std::vector<std::string_view> pieces;
  for (size_t start = 0;;) {
    const size_t end = text.find(kRecordEnd, start);
    // A final CR LF leaves an empty last piece: two ended lines A and B give A, B and "". The
    // backward walk below passes over the empty one and yields B, then A.
    pieces.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + kRecordEnd.size();
  }

  std::vector<ParsedRecord> records;
  records.reserve(pieces.size());
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    const std::string_view piece = *it;
    if (piece.empty()) continue;
    std::string_view fields[3];
    double seconds = 0;
    if (!readRecord(piece, fields, seconds)) {
      if (skipped) skipped->emplace_back(piece);
      continue;
    }
    records.push_back(
        {std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), seconds});
  }
  return records;
}

std::string removeRecordLines(std::string_view bytes, std::string_view id) {
  std::string kept;
  kept.reserve(bytes.size());
  for (size_t start = 0; start < bytes.size();) {
    // The last line may lack its CR LF; find then gives npos, and both bounds are held to the size
    // so that the loop ends. For "ab" with its CR LF at the start, end is 2 and next is 4.
    const size_t end = std::min(bytes.find(kRecordEnd, start), bytes.size());
    const size_t next = std::min(end + kRecordEnd.size(), bytes.size());
    // A byte-order mark before the first line is no part of its id, and stays.
    const size_t mark =
        start == 0 && bytes.starts_with(platform::kUtf8Mark) ? platform::kUtf8Mark.size() : 0;
    kept.append(bytes.substr(start, mark));
    std::string_view fields[3];
    double seconds = 0;
    const std::string_view piece = bytes.substr(start + mark, end - start - mark);
    // Ids are compared as text, the way the list keeps them: "5" does not remove "5.0", though
    // both mean the same second. A kept line is copied up to next, so its CR LF goes with it.
    if (!readRecord(piece, fields, seconds) || fields[0] != id)
      kept.append(bytes.substr(start + mark, next - start - mark));
    start = next;
  }
  return kept;
}

}  // namespace Pellora
