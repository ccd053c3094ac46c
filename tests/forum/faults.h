// Answers of the test forum that misbehave on the wire: /fault/KIND?of=BODY (&type=MEDIA, &mib=N).
//
// BODY: "answer" (an address answer naming kFaultAnswerHost), "thread" (a thread-like page titled
// kFaultThreadTitle whose text ends in kFaultThreadEnd), "picture" (a PNG), "noise" (random
// bytes). type= replaces the Content-Type (text/html, image/png, application/octet-stream).
//
// KIND:
//   whole     the body as it is
//   nul       the body with a NUL byte and kFaultNulTail behind it (answer, thread)
//   gzip      the body gzip-coded
//   cut       Content-Length of the whole body, half of it sent, then the connection closed
//   cutchunk  chunked, the one chunk cut at half, then the connection closed
//   badchunk  chunked with a chunk size that is not a number
//   gzipcut   gzip-coded and cut at half, with the Content-Length of what is sent
//   gzipbad   gzip-coded, damaged in the middle
//   bomb      gzip-coded: 1 GiB of zero bytes in about 1 MiB
//   oversize  the body followed by line feeds up to mib= MiB (default 2)
//   empty     status 200 and no body
//   hugepng   a PNG of 20000x20000 pixels in about 50 KB, made at the first request
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Pellora::testing {

inline constexpr std::string_view kFaultAnswerHost = "fault.example";
inline constexpr std::string_view kFaultThreadTitle = "故障测试";
inline constexpr std::string_view kFaultThreadEnd = "全文完。";
inline constexpr std::string_view kFaultNulTail = "零字节后面的字";

struct FaultAnswer {
  std::string contentType;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set: written on the connection as it is, status line and headers included, and the
  // connection is closed behind it.
  std::optional<std::string> raw;
};

// The answer for a request path under /fault/ that names one of the kinds above; none otherwise.
std::optional<FaultAnswer> faultAnswer(std::string_view path,
                                       const std::map<std::string, std::string>& query);

}  // namespace Pellora::testing
