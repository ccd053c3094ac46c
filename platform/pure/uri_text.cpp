/*
 * Converts between raw, percent-escaped and readable URI text, and encodes form fields. All
 * decoding goes through escapeAt, which accepts only a complete escape, so a stray "%" is never an
 * error. displayUriText first runs absoluteUriText, so that raw and escaped input take the same
 * path.
 */
#include "platform/pure/uri_text.h"

#include <cstdint>

#include "platform/pure/utf8.h"

namespace Pellora::platform {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool isAlnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isUnreserved(unsigned char c) {
  return isAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isReserved(unsigned char c) {
  return std::string_view(":/?#[]@!$&'()*+,;=").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

// The byte of the escape at text[i] ("%" and two hex digits), or -1 when there is none.
int escapeAt(std::string_view text, size_t i) {
  // Two characters must follow the "%", so "%4" at the end is no escape.
  if (i + 2 >= text.size() || text[i] != '%') return -1;
  const int high = hexValue(text[i + 1]);
  const int low = hexValue(text[i + 2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

void appendEscape(std::string& out, unsigned char c) {
  out += '%';
  // The high half comes first: 0xE9 gives 14 and 9, written "%E9".
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

}  // namespace

std::string absoluteUriText(std::string_view uri) {
  std::string out;
  out.reserve(uri.size() + uri.size() / 4);
  for (size_t i = 0; i < uri.size(); ++i) {
    const auto c = static_cast<unsigned char>(uri[i]);
    if (c == '%') {
      // Existing escapes are kept as they stand, so a second run changes nothing. Any other "%" is
      // escaped itself: "100% a" gives "100%25%20a".
      if (escapeAt(uri, i) >= 0) {
        out.append(uri.substr(i, 3));
        i += 2;
      } else {
        out += "%25";
      }
    } else if (isUnreserved(c) || isReserved(c)) {
      out += static_cast<char>(c);
    } else {
      appendEscape(out, c);
    }
  }
  return out;
}

std::string displayUriText(std::string_view uri) {
  const std::string escaped = absoluteUriText(uri);
  std::string out;
  out.reserve(escaped.size());
  for (size_t i = 0; i < escaped.size();) {
    const int byte = escapeAt(escaped, i);
    if (byte < 0) {
      out += escaped[i++];
      continue;
    }
    if (byte < 0x80) {
      // Decoding a reserved character could change how the address splits, so "%2F" stays while
      // "%41" becomes "A".
      if (isUnreserved(static_cast<unsigned char>(byte))) {
        out += static_cast<char>(byte);
      } else {
        out.append(escaped, i, 3);
      }
      i += 3;
      continue;
    }
    // Gather the following escapes to see whether they spell one UTF-8 character.
    uint8_t bytes[4];
    size_t count = 0;
    for (size_t j = i; count < 4; j += 3) {
      const int b = escapeAt(escaped, j);
      if (b < 0) break;
      bytes[count++] = static_cast<uint8_t>(b);
    }
    size_t bad = 0;
    // Up to four bytes are gathered but only the first character's are used: "%C3%A9" has length
    // 2, prints one character and moves on by 6.
    const size_t length = utf8Sequence(bytes, count, bad);
    // U+0080..U+009F are controls and stay escaped.
    const bool control = length == 2 && bytes[0] == 0xC2 && bytes[1] < 0xA0;
    if (length > 0 && !control) {
      out.append(reinterpret_cast<const char*>(bytes), length);
      i += 3 * length;
    } else {
      // Only one escape is passed over, so a valid character right after a bad byte is still
      // decoded.
      out.append(escaped, i, 3);
      i += 3;
    }
  }
  return out;
}

std::string percentDecodeUtf8(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const int byte = escapeAt(text, i);
    if (byte >= 0) {
      bytes += static_cast<char>(byte);
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  // Checked once all bytes are together, since one character can span several escapes. A "+" stays
  // a plus here.
  return replaceInvalidUtf8(bytes);
}

std::string formUrlEncoded(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  auto append = [&out](std::string_view text) {
    for (const char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      if (isUnreserved(c)) {
        out += ch;
      } else if (c == ' ') {
        // A space takes the plus sign, so a real plus must be escaped: "a b+c" gives "a+b%2Bc".
        out += '+';
      } else {
        appendEscape(out, c);
      }
    }
  };
  // Fields keep their order and duplicates; an empty list gives an empty string.
  for (size_t i = 0; i < fields.size(); ++i) {
    const auto& [name, value] = fields[i];
    if (i > 0) out += '&';
    append(name);
    out += '=';
    append(value);
  }
  return out;
}

}  // namespace Pellora::platform
