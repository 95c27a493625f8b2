#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/crypto/random_token.hpp"
#include "base/crypto/sha256.hpp"

namespace base {
namespace {

TEST(Sha256Hex, GivesTheStandardDigestsInLowerCase) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_hex(std::string("a\0b", 3)), sha256_hex(std::string("a\0b", 3)));
    EXPECT_NE(sha256_hex(std::string("a\0b", 3)), sha256_hex("a"));  // bytes after a NUL count
    EXPECT_EQ(lower_hex(std::string("\x00\x0f\xa0\xff", 4)), "000fa0ff");
}

TEST(RandomToken, IsFreshLowerCaseHexOfTheAskedLength) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        auto token = random_token(32);
        ASSERT_TRUE(token) << token.error();
        ASSERT_EQ(token->size(), 64u);
        EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos) << *token;
        seen.insert(*token);
    }
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace base
