/*
 * Builds the damaged, oversized or odd responses that the test forum serves under "/fault/".
 * faultAnswer takes the kind of fault from the path and the content from the query, then fills
 * either a normal body with headers or a RawAnswer with its own HTTP framing. writeRaw sends the
 * raw form piece by piece and closes the stream. The costly bodies are built at first use and
 * kept.
 */
#include "tests/forum/faults.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

#include "tests/forum/pages.h"
#include "tests/forum/query.h"

namespace Pellora::testing {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Entry i is the register after shifting the byte i through eight bits with the reflected CRC-32
// polynomial. For 128, seven shifts leave 1 and the eighth gives 0xEDB88320.
const std::array<std::uint32_t, 256>& crcTable() {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

// The CRC-32 register after the bytes (no final inversion).
std::uint32_t crcStep(std::uint32_t state, std::string_view bytes) {
  for (unsigned char b : bytes) state = crcTable()[(state ^ b) & 0xff] ^ (state >> 8);
  return state;
}

// Starts from all ones and inverts at the end, as PNG and gzip require; no bytes at all give 0.
std::uint32_t crc32(std::string_view bytes) {
  return ~crcStep(0xFFFFFFFFu, bytes);
}

// PNG byte order: 20000 is 0x4E20 and becomes 00 00 4E 20.
void putBigEndian(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

// The order of the gzip trailer, least significant byte first.
void putLittleEndian(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift <= 24; shift += 8) out += static_cast<char>((v >> shift) & 0xff);
}

// Feeds the bytes through the converter; `flags` FLUSH or INPUT_AT_END ends the step.
std::string convert(GConverter* converter, std::string_view in, GConverterFlags flags) {
  std::string out;
  char buffer[64 * 1024];
  // One call may take only part of the input or fill the buffer, so the loop goes on from offset
  // until the converter reports the flush or the end. The converter keeps its state between calls,
  // which lets bombBytes and hugePng feed one stream in steps.
  gsize offset = 0;
  for (;;) {
    gsize read = 0, written = 0;
    GError* error = nullptr;
    const GConverterResult result =
        g_converter_convert(converter, in.data() + offset, in.size() - offset, buffer,
                            sizeof buffer, flags, &read, &written, &error);
    if (result == G_CONVERTER_ERROR) {
      const std::string message = error->message;
      g_error_free(error);
      throw std::runtime_error("test forum: cannot compress: " + message);
    }
    offset += read;
    out.append(buffer, written);
    if (result == G_CONVERTER_FINISHED || result == G_CONVERTER_FLUSHED) return out;
  }
}

std::string compress(std::string_view bytes, GZlibCompressorFormat format) {
  GZlibCompressor* compressor = g_zlib_compressor_new(format, 9);
  std::string out = convert(G_CONVERTER(compressor), bytes, G_CONVERTER_INPUT_AT_END);
  g_object_unref(compressor);
  return out;
}

// A gzip stream of 1 GiB of zero bytes. Compressing that much takes seconds, but after a flush
// every further MiB of zeros compresses to the same block, so the stream is one MiB compressed
// four times and the repeated block written over and over, with the trailer of the whole.
const std::string& bombBytes() {
  static const std::string bomb = [] {
    constexpr int kBlocks = 1024;  // MiB
    const std::string zeros(kMiB, '\0');
    GZlibCompressor* compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 9);
    GConverter* c = G_CONVERTER(compressor);
    // The first block also holds the gzip header and starts with no history. From the second on,
    // the history is all zeros, so the blocks should repeat; the comparison of second and third
    // checks that.
    const std::string first = convert(c, zeros, G_CONVERTER_FLUSH);
    const std::string second = convert(c, zeros, G_CONVERTER_FLUSH);
    const std::string third = convert(c, zeros, G_CONVERTER_FLUSH);
    const std::string last = convert(c, zeros, G_CONVERTER_INPUT_AT_END);
    g_object_unref(compressor);
    if (second != third) throw std::runtime_error("test forum: the zero block is not stable");
    std::string out = first;
    // One first block, 1022 copies and the last one make 1024 MiB.
    for (int i = 2; i < kBlocks; ++i) out += second;
    out.append(last, 0, last.size() - 8);  // without the trailer of four MiB
    // The CRC register is linear in its state over zero bytes: find what one MiB of zeros does to
    // each bit once, then apply that 1024 times.
    std::array<std::uint32_t, 32> mib{};
    // mib[bit] is the register that a lone set bit turns into after one MiB of zeros. By
    // linearity, any register's result is the XOR of the entries for its set bits, which the loop
    // below applies once per MiB.
    for (int bit = 0; bit < 32; ++bit) mib[bit] = crcStep(1u << bit, zeros);
    std::uint32_t state = 0xFFFFFFFFu;
    for (int i = 0; i < kBlocks; ++i) {
      std::uint32_t next = 0;
      for (int bit = 0; bit < 32; ++bit)
        if (state >> bit & 1) next ^= mib[bit];
      state = next;
    }
    putLittleEndian(out, ~state);
    // The size is 2^30, so it fits the 32-bit field unreduced.
    putLittleEndian(out, static_cast<std::uint32_t>(std::uint64_t{kBlocks} * kMiB));  // mod 2^32
    return out;
  }();
  return bomb;
}

// The length counts the data alone, while the CRC covers type and data. IEND thus has length 0 but
// still a CRC over its four letters.
std::string pngChunk(std::string_view type, std::string_view data) {
  std::string out;
  putBigEndian(out, static_cast<std::uint32_t>(data.size()));
  std::string typed = std::string(type) + std::string(data);
  out += typed;
  putBigEndian(out, crc32(typed));
  return out;
}

// One bit a pixel, all black: small on the wire, gigabytes once decoded.
const std::string& hugePng() {
  static const std::string png = [] {
    constexpr std::uint32_t kSide = 20000;
    std::string header;
    putBigEndian(header, kSide);
    putBigEndian(header, kSide);
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    header += std::string("\x01\x00\x00\x00\x00", 5);  // depth 1, grey, no interlace
    constexpr std::uint32_t kRowsAStep = 1000;
    std::string rows;  // a step of rows: filter byte and pixels each
    // A row is one filter byte and 2500 bytes of pixels, so a step holds 2,501,000 bytes.
    for (std::uint32_t i = 0; i < kRowsAStep; ++i) rows.append(1 + (kSide + 7) / 8, '\0');
    GZlibCompressor* compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 9);
    std::string data;
    // Twenty steps, i from 1000 to 20000. Only the last ends the zlib stream; the others flush, so
    // the stream stays open for more rows.
    for (std::uint32_t i = kRowsAStep; i <= kSide; i += kRowsAStep)
      data += convert(G_CONVERTER(compressor), rows,
                      i < kSide ? G_CONVERTER_FLUSH : G_CONVERTER_INPUT_AT_END);
    g_object_unref(compressor);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", data) +
           pngChunk("IEND", "");
  }();
  return png;
}

const std::string& picture() {
  static const std::string bytes = [] {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 160, 120);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    // Rows may be padded beyond 160 * 3 bytes, so each row is found by the stride.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) {
        guchar* p = pixels + y * stride + x * 3;
        // The cast wraps modulo 256: x 159 and y 119 give 1232, stored as 208.
        p[0] = static_cast<guchar>(x * 7 + y);
        p[1] = static_cast<guchar>(y * 5 ^ x);
        p[2] = static_cast<guchar>((x * y) >> 3);
      }
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    std::string out(buffer, size);
    g_free(buffer);
    return out;
  }();
  return bytes;
}

std::string noise() {
  std::string out(32 * 1024, '\0');
  // The fixed seed gives the same bytes at every call.
  GRand* rand = g_rand_new_with_seed(12);
  // The upper bound is exclusive, so values run from 0 to 255.
  for (char& c : out) c = static_cast<char>(g_rand_int_range(rand, 0, 256));
  g_rand_free(rand);
  return out;
}

std::string threadText(bool nul) {
  std::string text;
  for (int i = 1; i <= 200; ++i)
    text += "第" + std::to_string(i) + "段：这是一段很长的测试文字。<br>\n";
  // The zero byte is added as a char, which std::string counts like any other. The tail comes
  // after it, so a reader that stops at the zero loses the tail.
  if (nul) text += std::string("零字节在这里：") + '\0' + std::string(kFaultNulTail) + "<br>\n";
  return text + std::string(kFaultThreadEnd);
}

std::string answerText(bool nul) {
  const std::string host(kFaultAnswerHost);
  // The match first, so that any cut of the answer still holds it.
  std::string text = "<b>" + host + "|http://" + host + "/index.php</b>（官方）<br>\n";
  for (int i = 1; i <= 40; ++i)
    text += "<p>第" + std::to_string(i) + "条说明：地址可能会变。</p>\n";
  if (nul) text += std::string("零字节在这里：") + '\0' + std::string(kFaultNulTail);
  return text;
}

// The framing must bring its own line ends, since the blank line that closes the head follows it.
// Everything lands in raw.head, with `before` and `after` around the body for chunk syntax. The
// headers are read from the answer now, so they have to be set before this call.
RawAnswer rawResponse(const FaultAnswer& answer, std::string_view framing, std::string_view before,
                      std::string_view body, std::string_view after = "") {
  RawAnswer raw;
  raw.head = "HTTP/1.1 200 OK\r\nContent-Type: " + answer.contentType + "\r\n";
  for (const auto& [name, value] : answer.headers) raw.head += name + ": " + value + "\r\n";
  raw.head += std::string(framing) + "Connection: close\r\n\r\n";
  raw.head.append(before).append(body).append(after);
  return raw;
}

// Chunk sizes are bare hexadecimal: 4096 becomes "1000".
std::string hex(std::size_t n) {
  char buffer[32];
  g_snprintf(buffer, sizeof buffer, "%zx", n);
  return buffer;
}

}  // namespace

std::optional<FaultAnswer> faultAnswer(std::string_view path,
                                       const std::map<std::string, std::string>& query) {
  constexpr std::string_view kPrefix = "/fault/";
  if (path.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  const std::string kind(path.substr(kPrefix.size()));
  // A missing "of" means the address answer; an unknown one gives no answer at all. The zero byte
  // is put only into the two text contents.
  const std::string of = field(query, "of");
  const bool nul = kind == "nul";
  FaultAnswer answer;
  std::string body;
  if (of == "answer" || of.empty()) {
    body = answerText(nul);
    answer.contentType = "text/html; charset=utf-8";
  } else if (of == "thread") {
    body = threadLikePage(kFaultThreadTitle, threadText(nul));
    answer.contentType = "text/html; charset=utf-8";
  } else if (of == "picture") {
    body = picture();
    answer.contentType = "image/png";
  } else if (of == "noise") {
    body = noise();
    answer.contentType = "application/octet-stream";
  } else {
    return std::nullopt;
  }
  // Set before the raw heads are built, so it reaches them too. The hugepng case sets its own type
  // later and ignores this one.
  if (const std::string type = field(query, "type"); !type.empty()) answer.contentType = type;

  // Adds the header as a side effect and returns the bytes unchanged; compressing is left to the
  // caller, so damaged gzip can pass through.
  const auto gzipped = [&](std::string bytes) {
    answer.headers.emplace_back("Content-Encoding", "gzip");
    return bytes;
  };
  if (kind == "whole" || kind == "nul") {
    answer.body = std::move(body);
  } else if (kind == "gzip") {
    answer.body = gzipped(compress(body, G_ZLIB_COMPRESSOR_FORMAT_GZIP));
  } else if (kind == "cut") {
    // The length promises the whole body but half follows: noise announces 32768 bytes and sends
    // 16384 before the close.
    answer.raw = rawResponse(answer, "Content-Length: " + std::to_string(body.size()) + "\r\n", "",
                             std::string_view(body).substr(0, body.size() / 2));
  } else if (kind == "cutchunk") {
    // The chunk size names the whole body, half of it comes, and the ending zero chunk never does.
    answer.raw = rawResponse(answer, "Transfer-Encoding: chunked\r\n", hex(body.size()) + "\r\n",
                             std::string_view(body).substr(0, body.size() / 2));
  } else if (kind == "badchunk") {
    // "zz" is not hexadecimal, so no chunk size can be read although the rest is well formed.
    answer.raw =
        rawResponse(answer, "Transfer-Encoding: chunked\r\n", "zz\r\n", body, "\r\n0\r\n\r\n");
  } else if (kind == "gzipcut") {
    // Only the gzip stream ends early here; the body is handed over as a complete one.
    const std::string packed = compress(body, G_ZLIB_COMPRESSOR_FORMAT_GZIP);
    answer.body = gzipped(packed.substr(0, packed.size() / 2));
  } else if (kind == "gzipbad") {
    std::string packed = compress(body, G_ZLIB_COMPRESSOR_FORMAT_GZIP);
    // Changes sixteen bytes from the middle on, leaving the gzip header and the length as they
    // were.
    for (std::size_t i = packed.size() / 2; i < packed.size() / 2 + 16; ++i) packed[i] ^= 0x5a;
    answer.body = gzipped(std::move(packed));
  } else if (kind == "bomb") {
    answer.body = gzipped(bombBytes());
  } else if (kind == "oversize" || kind == "flood") {
    // Written raw, the padding as it goes: the server would hold copies of a body this large.
    const std::string mib = field(query, "mib");
    // Without "mib" the size is 2 MiB, or 2,097,152 bytes. The maximum keeps it from falling below
    // the body, which would make the fill below wrap around.
    const std::size_t size = std::max((mib.empty() ? 2 : std::stoul(mib)) * kMiB, body.size());
    if (kind == "flood") {
      // Body and fill together make exactly the announced chunk, so the tail can close it
      // properly.
      answer.raw = rawResponse(answer, "Transfer-Encoding: chunked\r\n", hex(size) + "\r\n", body);
      answer.raw->tail = "\r\n0\r\n\r\n";
    } else {
      answer.raw =
          rawResponse(answer, "Content-Length: " + std::to_string(size) + "\r\n", "", body);
    }
    answer.raw->fill = size - body.size();
  } else if (kind == "empty") {
    answer.body.clear();
  } else if (kind == "hugepng") {
    answer.contentType = "image/png";
    answer.body = hugePng();
  } else {
    return std::nullopt;
  }
  return answer;
}

namespace {

// Lives on the heap from writeRaw until writeNext has sent the last piece, then deletes itself.
// The fill is sent as slices of one 64 KiB filler, so a large padding takes little memory.
struct RawWriter {
  GIOStream* stream;
  RawAnswer raw;
  std::string filler = std::string(64 * 1024, '\n');
  int stage = 0;  // 0 head, 1 fill, 2 tail, 3 done
};

void writeNext(RawWriter* writer) {
  std::string_view next;
  // Passes over empty parts: with no fill and no tail, the stage goes from 1 through 2 to 3 and
  // the stream is closed.
  while (next.empty() && writer->stage < 3) {
    if (writer->stage == 0) {
      next = writer->raw.head;
      ++writer->stage;
    } else if (writer->stage == 1 && writer->raw.fill > 0) {
      // substr shortens the last slice: a fill of 100000 goes out as 65536 and then 34464 bytes.
      next = std::string_view(writer->filler).substr(0, writer->raw.fill);
      writer->raw.fill -= next.size();
    } else {
      if (writer->stage == 2) next = writer->raw.tail;
      ++writer->stage;
    }
  }
  if (next.empty()) {
    g_io_stream_close(writer->stream, nullptr, nullptr);
    g_object_unref(writer->stream);
    delete writer;
    return;
  }
  // The stream reads the bytes after this returns, so next must point into the writer, which
  // outlives the write. The next piece starts only from the callback, which keeps the order.
  g_output_stream_write_all_async(
      g_io_stream_get_output_stream(writer->stream), next.data(), next.size(), G_PRIORITY_DEFAULT,
      nullptr,
      [](GObject* out, GAsyncResult* result, gpointer data) {
        auto* writer = static_cast<RawWriter*>(data);
        if (!g_output_stream_write_all_finish(G_OUTPUT_STREAM(out), result, nullptr, nullptr))
          writer->stage = 3;  // the client has gone
        writeNext(writer);
      },
      writer);
}

}  // namespace

// Takes over the caller's reference to the stream, which is released after the close. Returns
// before the answer is fully written.
void writeRaw(GIOStream* stream, RawAnswer raw) {
  writeNext(new RawWriter{stream, std::move(raw)});
}

}  // namespace Pellora::testing
