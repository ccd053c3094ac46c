#include "shell/password_hash.h"

#include <sodium.h>

#include <stdexcept>

namespace Pellora {
namespace {

static_assert(crypto_pwhash_ALG_DEFAULT == crypto_pwhash_ALG_ARGON2ID13,
              "the stored form is Argon2id");

// Every keystroke on the lock page runs one check on the UI thread. Two passes over 16 MiB
// take about 20 ms here, well below what a user notices, and still cost an offline guesser
// 16 MiB and two passes per guess.
constexpr unsigned long long kOpsLimit = 2;
constexpr size_t kMemLimit = 16u * 1024 * 1024;

bool sodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::string hashPassword(std::string_view password) {
  if (!sodiumReady()) throw std::runtime_error("password hashing is not available");
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), kOpsLimit, kMemLimit) != 0)
    throw std::runtime_error("password hashing failed");
  return out;
}

bool verifyPassword(std::string_view typed, std::string_view stored) {
  if (!sodiumReady()) return false;
  // libsodium reads a NUL-terminated string of at most crypto_pwhash_STRBYTES bytes.
  // Only the form this program writes: libsodium would also accept other Argon2 variants.
  if (stored.rfind(crypto_pwhash_argon2id_STRPREFIX, 0) != 0 ||
      stored.size() >= crypto_pwhash_STRBYTES || stored.find('\0') != std::string_view::npos)
    return false;
  char text[crypto_pwhash_STRBYTES] = {};
  stored.copy(text, stored.size());
  return crypto_pwhash_str_verify(text, typed.data(), typed.size()) == 0;
}

void wipe(Glib::ustring& text) {
  // The ustring itself is not const, so writing to its bytes is allowed.
  auto& bytes = const_cast<std::string&>(text.raw());
  sodium_memzero(bytes.data(), bytes.size());
  text.clear();
}

}  // namespace Pellora
