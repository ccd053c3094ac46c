// Answers of the test forum that misbehave on the wire: /fault/KIND?of=BODY (&type=MEDIA, &mib=N).
//
// BODY: "answer" (an address answer naming kFaultAnswerHost first, so that half of it still
// matches), "thread" (a thread-like page titled kFaultThreadTitle whose text ends in
// kFaultThreadEnd), "picture" (a PNG), "noise" (random bytes). type= replaces the Content-Type
// (text/html, image/png, application/octet-stream).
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
//   oversize  the body followed by line feeds up to mib= MiB (default 2), with its Content-Length
//   flood     the same as one chunk, so that only its end shows its size
//   empty     status 200 and no body
//   hugepng   a PNG of 20000x20000 pixels in about 50 KB, made at the first request
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

typedef struct _GIOStream GIOStream;

namespace Pellora::testing {

inline constexpr std::string_view kFaultAnswerHost = "fault.example";
inline constexpr std::string_view kFaultThreadTitle = "故障测试";
inline constexpr std::string_view kFaultThreadEnd = "全文完。";
inline constexpr std::string_view kFaultNulTail = "零字节后面的字";

// Bytes written on the connection as they are, status line and headers included: the head, then
// `fill` line feeds, then the tail; the connection is closed behind them.
struct RawAnswer {
  std::string head;
  std::size_t fill = 0;
  std::string tail;
};

struct FaultAnswer {
  std::string contentType;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::optional<RawAnswer> raw;  // when set, in place of the rest
};

// The answer for a request path under /fault/ that names one of the kinds above; none otherwise.
std::optional<FaultAnswer> faultAnswer(std::string_view path,
                                       const std::map<std::string, std::string>& query);

// Writes the answer on a connection taken from the server, without waiting (the client may read
// on the same main loop), and closes it once written or once the client has gone. Takes the
// stream's reference.
void writeRaw(GIOStream* stream, RawAnswer raw);

}  // namespace Pellora::testing
