#pragma once
// Keys and signatures made with Debian's `minisign` at test time, in the forms the updater
// takes: a key setting is the base64 text of the public-key file, a signature the base64
// text of the .minisig file.

#include <filesystem>
#include <string>

namespace testing_support {

std::string encode_base64(const std::string& bytes);

class MinisignSigner {
public:
    /** Makes a fresh key pair in `folder` (throws when minisign fails). */
    explicit MinisignSigner(std::filesystem::path folder);

    /** The base64 text of the public-key file. */
    std::string key_setting() const;
    /** Signs `file` with the trusted comment given; the base64 text of the signature file. */
    std::string sign(const std::filesystem::path& file, const std::string& trusted_comment = "orvane test") const;
    /** The same in minisign's legacy form (a signature over the whole file). */
    std::string sign_legacy(const std::filesystem::path& file) const;

private:
    std::string run_sign(const std::filesystem::path& file, const std::string& trusted_comment, bool legacy) const;
    std::filesystem::path folder_;
};

}  // namespace testing_support
