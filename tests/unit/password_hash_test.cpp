// The protected form of the app-lock password.
#include "shell/password_hash.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>

using namespace Pellora;

namespace {

TEST(PasswordHash, NeverHoldsTheTextAndDiffersOnEachSet) {
  const std::string typed = "mima-2024";
  const std::string first = hashPassword(typed);
  const std::string second = hashPassword(typed);
  EXPECT_NE(first, second);
  for (const std::string& stored : {first, second}) {
    EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u) << stored;
    EXPECT_EQ(stored.find(typed), std::string::npos) << stored;
    EXPECT_TRUE(verifyPassword(typed, stored));
  }
}

struct VerifyCase {
  const char* name;
  std::string typed;
  // The stored value, made from the protected form of kPassword.
  std::function<std::string(const std::string& hash)> stored;
  bool matches;
};

constexpr const char* kPassword = "开门 Sesame";
const auto kHash = [](const std::string& hash) { return hash; };
std::function<std::string(const std::string&)> fixed(std::string text) {
  return [text](const std::string&) { return text; };
}

class Verify : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(Verify, MatchesOnlyThePassword) {
  static const std::string hash = hashPassword(kPassword);
  const auto& c = GetParam();
  EXPECT_EQ(verifyPassword(c.typed, c.stored(hash)), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Verify,
    ::testing::Values(
        VerifyCase{"Right", kPassword, kHash, true},
        VerifyCase{"Wrong", "开门 sesame", kHash, false},
        VerifyCase{"Prefix", "开门", kHash, false},
        VerifyCase{"Longer", std::string(kPassword) + "!", kHash, false},
        VerifyCase{"EmptyText", "", kHash, false},
        VerifyCase{"EmptyStored", kPassword, fixed(""), false},
        VerifyCase{"TheTextItself", kPassword, fixed(kPassword), false},
        VerifyCase{"Garbage", kPassword, fixed("$argon2id$v=19$m=8,t=1,p=1$x$y"), false},
        VerifyCase{"CutShort", kPassword,
                   [](const std::string& h) { return h.substr(0, h.size() - 4); }, false},
        VerifyCase{"TrailingText", kPassword, [](const std::string& h) { return h + "tail"; },
                   false},
        VerifyCase{"EmbeddedNul", kPassword,
                   [](const std::string& h) { return h + std::string(1, '\0') + "x"; }, false},
        VerifyCase{"AnotherArgon2Variant", kPassword,
                   [](const std::string&) {
                     char out[crypto_pwhash_STRBYTES];
                     const std::string_view p = kPassword;
                     EXPECT_EQ(crypto_pwhash_str_alg(out, p.data(), p.size(), 3, 8u << 20,
                                                     crypto_pwhash_ALG_ARGON2I13),
                               0);
                     return std::string(out);
                   },
                   false},
        VerifyCase{"NotUtf8", kPassword, fixed("$argon2id$\xEF\xBF\xBD"), false},
        VerifyCase{"TooLong", kPassword,
                   [](const std::string& h) { return h + std::string(200, 'A'); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
