// The protected form of the app-lock password: an Argon2id string that carries its own salt
// and parameters, so a later check needs nothing else.
#pragma once

#include <glibmm/ustring.h>

#include <string>
#include <string_view>

namespace Pellora {

// A new protected form of the password, with a fresh random salt on every call. Never "".
// Throws std::runtime_error when the hash cannot be made (out of memory).
std::string hashPassword(std::string_view password);

// True when `typed` is the password that `stored` protects. A stored text that is not such an
// Argon2id string (empty, cut short, another format or Argon2 variant) never matches.
bool verifyPassword(std::string_view typed, std::string_view stored);

// Overwrites a copy of typed text before it is dropped, so it does not linger in freed memory.
void wipe(Glib::ustring& text);

// Wipes the text when the scope ends, on an error as well.
class WipeOnExit {
 public:
  explicit WipeOnExit(Glib::ustring& text) : text_(text) {}
  ~WipeOnExit() { wipe(text_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  Glib::ustring& text_;
};

}  // namespace Pellora
