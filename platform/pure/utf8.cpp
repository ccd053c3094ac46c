/*
 * Turns bytes of uncertain encoding into well-formed UTF-8, putting U+FFFD wherever they do not
 * decode. Everything UTF-8 goes through utf8Sequence, which measures one sequence at a time; the
 * repair loop copies good sequences and steps over bad parts by the length it reports. UTF-16
 * input, known only by its byte-order mark, takes its own path and is encoded afresh.
 */
#include "platform/pure/utf8.h"

namespace Pellora::platform {
namespace {

void appendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string fromUtf16(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  auto unitAt = [&](size_t i) -> uint32_t {
    const auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
    const auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
    return static_cast<uint32_t>(hi << 8 | lo);
  };
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const uint32_t unit = unitAt(i);
    // A pair needs all four bytes. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. When
    // the second unit is no low surrogate, only the first is consumed, so the second is still read
    // on its own.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const uint32_t next = unitAt(i + 2);
      if (next >= 0xDC00 && next < 0xE000) {
        appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        i += 2;
        continue;
      }
    }
    appendUtf8(out, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
  }
  // The loop stops with either nothing or one byte left.
  if (i < bytes.size()) out.append(kReplacementCharacter);
  return out;
}

}  // namespace

size_t utf8Sequence(const uint8_t* bytes, size_t size, size_t& bad) {
  const uint8_t b = bytes[0];
  size_t length;
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    // The narrowed second byte shuts out overlong forms (E0, F0), surrogates (ED) and values above
    // U+10FFFF (F4).
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  for (size_t k = 1; k < length; ++k) {
    const uint8_t lo = k == 1 ? low : 0x80;
    const uint8_t hi = k == 1 ? high : 0xBF;
    if (k >= size || bytes[k] < lo || bytes[k] > hi) {
      // The failing byte is not counted, so it is looked at again as a possible start: E2 82 41
      // gives bad = 2, and the "A" survives.
      bad = k;
      return 0;
    }
  }
  return length;
}

std::string replaceInvalidUtf8(std::string_view text, Nul nul) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t i = 0; i < text.size();) {
    size_t bad = 0;
    const size_t length = utf8Sequence(bytes + i, text.size() - i, bad);
    if (length > 0 && !(nul == Nul::Replace && bytes[i] == 0)) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out.append(kReplacementCharacter);
      // A replaced NUL is a valid sequence of length 1 with `bad` still 0; advancing by `bad`
      // alone would loop forever.
      i += length > 0 ? length : bad;
    }
  }
  return out;
}

std::string utf8Text(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Mark)) bytes.remove_prefix(kUtf8Mark.size());
  return replaceInvalidUtf8(bytes);
}

std::string fileText(std::string_view bytes) {
  // FF and FE never occur in UTF-8, so testing these marks first cannot misread UTF-8 text.
  if (bytes.starts_with("\xFF\xFE")) return fromUtf16(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return fromUtf16(bytes.substr(2), true);
  if (bytes.starts_with(kUtf8Mark)) bytes.remove_prefix(kUtf8Mark.size());
  return replaceInvalidUtf8(bytes, Nul::Replace);
}

}  // namespace Pellora::platform
