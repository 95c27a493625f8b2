/*
 * Checks signature verification, the reading of keys and signed versions, and the strictness of
 * the base64 decoder, mostly through tables of cases. Keys and signatures come from
 * MinisignSigner, and the refused ones are made by damaging good ones in a single place. Each
 * expected text thus shows which check refused the input, not merely that something did.
 */
#include "updater/minisign.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/minisign_signer.hpp"
#include "tests/support/temp_folder.hpp"
#include "updater/base64.hpp"

namespace updater {
namespace {

using testing_support::encode_base64;
using testing_support::MinisignSigner;
using testing_support::TempFolder;
using testing_support::write_file;

// Rewrites one line (0-based) of the signature file inside its base64 text.
std::string with_line(const std::string& signature, int index, const std::function<std::string(std::string)>& change) {
    std::string file = *decode_base64(signature);
    std::size_t start = 0;
    // Each round moves past one newline, so `index` must name a line the file has. The newline
    // itself stays outside the replaced range, and `change` sees the line without it.
    for (int i = 0; i < index; ++i) start = file.find('\n', start) + 1;
    const std::size_t end = file.find('\n', start);
    file.replace(start, end - start, change(file.substr(start, end - start)));
    return encode_base64(file);
}

TEST(MinisignVerification, SignaturesMadeByMinisignAreCheckedInEveryPart) {
    TempFolder folder;
    const MinisignSigner signer(folder / "keys");
    // Has its own keys, so its signature is sound but names an id that verify_digest does not
    // accept.
    const MinisignSigner stranger(folder / "other-keys");
    const auto package = folder / "orvane-0.1.11.tar.gz";
    write_file(package, "the package's bytes");
    const std::string signature = signer.sign(package, "timestamp:1 file:orvane-0.1.11.tar.gz");

    struct Case {
        const char* name;
        std::function<std::string()> signature;
        std::function<void()> prepare;
        const char* error;  // null: verifies
    };
    const Case cases[] = {
        {"valid", [&] { return signature; }, nullptr, nullptr},
        {"tampered package", [&] { return signature; }, [&] { write_file(package, "the package's bytes!"); },
         kPackageMismatch},
        {"tampered trusted comment",
         [&] { return with_line(signature, 2, [](std::string line) { return line + " edited"; }); }, nullptr,
         kCommentMismatch},
        {"signed by another key", [&] { return stranger.sign(package); }, nullptr, kOtherKey},
        {"legacy signature", [&] { return signer.sign_legacy(package); }, nullptr, kLegacySignature},
        {"bad base64 around the file", [&] { return signature.substr(1); }, nullptr, kUnreadableSignature},
        {"bad base64 inside the file",
         [&] { return with_line(signature, 1, [](std::string line) { return "*" + line.substr(1); }); }, nullptr,
         kUnreadableSignature},
        {"signature line cut short",
         [&] { return with_line(signature, 1, [](std::string line) { return line.substr(0, line.size() - 4); }); },
         nullptr, kUnreadableSignature},
        {"global signature missing", [&] {
             std::string file = *decode_base64(signature);
             // Searching from size - 2 skips the closing newline and finds the one that ends the
             // third line; everything after that goes, leaving three lines.
             file.erase(file.rfind('\n', file.size() - 2) + 1);
             return encode_base64(file);
         },
         nullptr, kUnreadableSignature},
    };
    const PublicKey key = *parse_public_key(signer.key_setting());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: the package is restored from the previous case, then signed where the
        // case signs it, and only then tampered with. Tampering before signing would yield a
        // signature that matches.
        write_file(package, "the package's bytes");
        const std::string text = c.signature();
        if (c.prepare) c.prepare();
        const auto verified = verify_file(key, text, package);
        if (c.error == nullptr) {
            EXPECT_TRUE(verified) << verified.error();
        } else {
            // ASSERT ends the whole test here, because there is no error to compare when
            // verification succeeded.
            ASSERT_FALSE(verified);
            EXPECT_EQ(verified.error(), c.error);
        }
    }
}

TEST(MinisignVerification, TheTrustedCommentNamesTheVersionInOneField) {
    struct Case {
        const char* comment;
        std::optional<std::string> version;
    };
    // The cases cover a field alone, among others and between blanks. A version inside a file name
    // or as a bare word does not count, nor does a field that merely ends in "version:", and two
    // fields cancel each other.
    for (const Case& c : {Case{"version:0.1.11", "0.1.11"},
                          Case{"timestamp:1700000000\tfile:orvane.tar.gz\tversion:0.1.11", "0.1.11"},
                          Case{"  version:0.1.11  ", "0.1.11"},
                          Case{"timestamp:1700000000\tfile:orvane-0.1.11.tar.gz", std::nullopt},
                          Case{"orvane 0.1.11", std::nullopt},
                          Case{"oldversion:0.1.9 file:x", std::nullopt},
                          Case{"version:0.1.11 version:0.1.9", std::nullopt}, Case{"", std::nullopt}}) {
        SCOPED_TRACE(c.comment);
        EXPECT_EQ(signed_version(c.comment), c.version);
    }
}

TEST(MinisignVerification, TheKeySettingMustBeAMinisignPublicKeyFile) {
    TempFolder folder;
    const MinisignSigner signer(folder / "keys");
    const std::string setting = signer.key_setting();
    EXPECT_TRUE(parse_public_key(setting));

    const std::string file = *decode_base64(setting);
    // 42 bytes encode to exactly 56 characters without padding, so this takes the key line without
    // its newline.
    const std::string key_line = file.substr(file.find('\n') + 1, 56);
    // In the last entry "RV" replaces the "RW" that "Ed" encodes to, so the first two bytes decode
    // to "ET" while the length stays 42: only the algorithm check can refuse it.
    const std::string refused[] = {
        "",
        key_line,                                         // the bare key line, not the file
        encode_base64(file.substr(0, file.size() - 5)),   // the key line cut short
        encode_base64("untrusted comment: x\nRV" + key_line.substr(2) + "\n"),  // another algorithm
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        const auto key = parse_public_key(text);
        ASSERT_FALSE(key);
        EXPECT_EQ(key.error(), kInvalidKey);
    }
}

TEST(Base64, OnlyCanonicalPaddedTextDecodes) {
    EXPECT_EQ(decode_base64("b3J2YW5l"), "orvane");
    EXPECT_EQ(decode_base64("b3J2YW4="), "orvan");
    EXPECT_EQ(decode_base64("b3J2YQ=="), "orva");
    // "b3J2YW5=" differs from the accepted "b3J2YW4=" only in bits that padding leaves unused, and
    // a lenient decoder would read "orvan" from both. "b3J2YR==" is the same case with two padding
    // signs. The others lack padding, have it in the middle, or contain a blank or newline.
    for (const char* refused : {"", "b3J2YW4", "b3J2YW5=", "b3J2YR==", "b3J2 YW5l", "b3=2YW5l", "b3J2YW5l\n"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(decode_base64(refused));
    }
}

}  // namespace
}  // namespace updater
