/*
 * Makes a key pair and signs files by running the minisign program, then returns what it wrote as
 * base64 text. The constructor leaves both key files in the folder, and every later call reads
 * them from there, so the folder must outlive the signer. Both kinds of signing meet in
 * run_sign(), which reuses one output file.
 */
#include "tests/support/minisign_signer.hpp"

#include <openssl/evp.h>

#include <stdexcept>

#include "base/process/child_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace testing_support {

namespace fs = std::filesystem;

namespace {

void run_minisign(std::vector<std::string> arguments) {
    base::ChildOptions minisign;
    minisign.program = "/usr/bin/minisign";
    minisign.arguments = std::move(arguments);
    auto outcome = base::run_child(minisign);
    if (!outcome || !outcome->succeeded()) {
        throw std::runtime_error("minisign failed: " + (outcome ? outcome->standard_error : outcome.error()));
    }
}

}  // namespace

std::string encode_base64(const std::string& bytes) {
    // EVP_EncodeBlock writes four characters for every three bytes begun, then a NUL, hence the
    // extra one. For 4 bytes the buffer is 4 * 2 + 1 = 9, and the resize below leaves 8.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

MinisignSigner::MinisignSigner(fs::path folder) : folder_(std::move(folder)) {
    fs::create_directories(folder_);
    // -W makes a key without a password, so no run stops at a prompt; -f replaces keys already
    // there.
    run_minisign({"-G", "-W", "-f", "-p", (folder_ / "key.pub").native(), "-s", (folder_ / "key.sec").native()});
}

std::string MinisignSigner::key_setting() const { return encode_base64(read_file(folder_ / "key.pub")); }

std::string MinisignSigner::sign(const fs::path& file, const std::string& trusted_comment) const {
    return run_sign(file, trusted_comment, false);
}

std::string MinisignSigner::sign_legacy(const fs::path& file) const { return run_sign(file, "legacy", true); }

std::string MinisignSigner::run_sign(const fs::path& file, const std::string& trusted_comment, bool legacy) const {
    const fs::path signature = folder_ / "last.minisig";
    std::vector<std::string> arguments = {"-S", "-s", (folder_ / "key.sec").native(), "-m", file.native(), "-x",
                                          signature.native(), "-t", trusted_comment};
    // Inserted at index 1, so -S stays first.
    if (legacy) arguments.insert(arguments.begin() + 1, "-l");
    run_minisign(std::move(arguments));
    return encode_base64(read_file(signature));
}

}  // namespace testing_support
