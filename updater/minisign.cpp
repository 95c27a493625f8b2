/*
 * Reads minisign keys and signatures and checks a package against them. Both texts pass through
 * the same steps: outer base64, lines, then the base64 of single lines, whose bytes are split at
 * fixed offsets. verify_file ties the parts together: it parses the signature, hashes the package
 * in blocks and hands the digest to verify_digest. The signature it returns has passed both
 * checks, so the field readers at the end should be given the comment from there. Failures come
 * back as the fixed texts of the header, or as a system error when the package cannot be read.
 */
#include "updater/minisign.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "base/os_error.hpp"
#include "updater/base64.hpp"

namespace updater {

namespace fs = std::filesystem;

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using MdContext = std::unique_ptr<EVP_MD_CTX, MdContextFree>;

// The lines of a text, each without its end ("\n" or "\r\n"); a final empty line is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into `text`, so the decoded string must outlive them. "a\r\nb\n" gives "a"
    // and "b", while "a\n\n" gives "a" and one empty line, which counts in the callers' line
    // checks.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Copies exactly N bytes without looking at the length of `bytes`; callers check the decoded size
// first.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& target, std::string_view bytes) {
    std::memcpy(target.data(), bytes.data(), N);
}

bool ed25519_verify(const std::array<std::uint8_t, 32>& public_key, const std::uint8_t* signature,
                    std::string_view message) {
    std::unique_ptr<EVP_PKEY, PkeyFree> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
    if (!key) return false;
    MdContext context(EVP_MD_CTX_new());
    // Ed25519 does its own hashing, so OpenSSL requires a null digest here and the whole message
    // in one EVP_DigestVerify call.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(context.get(), signature, 64, reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

// A running BLAKE2b-512 hash. When setup fails the context is dropped, so update then returns
// false and finish returns nothing. finish ends the hash: the object is not reset for a second
// one.
class Blake2b {
public:
    Blake2b() : context_(EVP_MD_CTX_new()) {
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_blake2b512(), nullptr) != 1) context_.reset();
    }
    bool update(const void* data, std::size_t size) {
        return context_ && EVP_DigestUpdate(context_.get(), data, size) == 1;
    }
    std::optional<std::string> finish() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (!context_ || EVP_DigestFinal_ex(context_.get(), digest, &size) != 1) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(digest), size);
    }

private:
    MdContext context_;
};

// The trusted prefix includes its blank because its length is cut off to get the signed comment;
// the untrusted one is only matched.
constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

}  // namespace

base::Result<PublicKey> parse_public_key(std::string_view setting) {
    const auto file = decode_base64(setting);
    if (!file) return base::error(kInvalidKey);
    const auto lines = lines_of(*file);
    if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) return base::error(kInvalidKey);
    const auto bytes = decode_base64(lines[1]);
    // 42 bytes are the algorithm (2), the key id (8) and the key (32), hence the offsets 2 and 10
    // below.
    if (!bytes || bytes->size() != 42 || bytes->substr(0, 2) != "Ed") return base::error(kInvalidKey);
    PublicKey key;
    copy_into(key.key_id, std::string_view(*bytes).substr(2, 8));
    copy_into(key.key, std::string_view(*bytes).substr(10, 32));
    return key;
}

base::Result<Signature> parse_signature(std::string_view text) {
    const auto file = decode_base64(text);
    if (!file) return base::error(kUnreadableSignature);
    const auto lines = lines_of(*file);
    // The four lines are the untrusted comment, the signature, the trusted comment and the global
    // signature.
    if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
        return base::error(kUnreadableSignature);
    }
    const auto bytes = decode_base64(lines[1]);
    // 2 bytes of algorithm, 8 of key id and 64 of signature make 74.
    if (!bytes || bytes->size() != 74) return base::error(kUnreadableSignature);
    const std::string_view algorithm = std::string_view(*bytes).substr(0, 2);
    // The two algorithms differ only in the case of the second letter: "Ed" signs the file itself,
    // "ED" its digest. A key line says "Ed" for both, so the two parsers must not share this
    // check.
    if (algorithm == "Ed") return base::error(kLegacySignature);
    if (algorithm != "ED") return base::error(kUnreadableSignature);
    const auto global = decode_base64(lines[3]);
    if (!global || global->size() != 64) return base::error(kUnreadableSignature);
    Signature signature;
    copy_into(signature.key_id, std::string_view(*bytes).substr(2, 8));
    copy_into(signature.signature, std::string_view(*bytes).substr(10, 64));
    // Kept byte for byte, since the global signature covers this text: trimming it would make
    // verification fail.
    signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
    copy_into(signature.global_signature, *global);
    return signature;
}

std::string blake2b_512(std::string_view bytes) {
    Blake2b hash;
    hash.update(bytes.data(), bytes.size());
    // A failed hash gives an empty string, whereas a real digest has 64 bytes.
    return hash.finish().value_or(std::string());
}

base::Result<std::string> blake2b_512_of_file(const fs::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return base::error(base::os_error_text(errno));
    Blake2b hash;
    std::vector<char> block(1 << 20);
    for (;;) {
        const ssize_t count = ::read(descriptor, block.data(), block.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            // Saved before close, which may overwrite errno.
            const int number = errno;
            ::close(descriptor);
            return base::error(base::os_error_text(number));
        }
        if (count == 0) break;
        hash.update(block.data(), static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    auto digest = hash.finish();
    if (!digest) return base::error("The update could not be hashed.");
    return *digest;
}

base::Result<void> verify_digest(const PublicKey& key, const Signature& signature, std::string_view digest) {
    // The id only selects the key and proves nothing by itself. Comparing it first lets a package
    // signed with another key be reported as such instead of as a mismatch.
    if (signature.key_id != key.key_id) return base::error(kOtherKey);
    if (!ed25519_verify(key.key, signature.signature.data(), digest)) return base::error(kPackageMismatch);
    // The global signature covers the 64 raw signature bytes followed directly by the comment
    // without its prefix. This binds the comment to this one signature, so a comment taken from
    // another release fails.
    std::string signed_comment(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
    signed_comment += signature.trusted_comment;
    if (!ed25519_verify(key.key, signature.global_signature.data(), signed_comment)) {
        return base::error(kCommentMismatch);
    }
    return {};
}

base::Result<Signature> verify_file(const PublicKey& key, std::string_view signature_text, const fs::path& package) {
    // Parsing comes first, so a malformed signature is refused before the package is read.
    Signature signature = OV_TRY(parse_signature(signature_text));
    const std::string digest = OV_TRY(blake2b_512_of_file(package));
    OV_TRY_VOID(verify_digest(key, signature, digest));
    return signature;
}

namespace {

// The value of the one field that starts with `field` ("version:"), none when there is no
// such field or more than one.
std::optional<std::string> signed_field(std::string_view trusted_comment, std::string_view field_name) {
    std::optional<std::string> value;
    while (!trusted_comment.empty()) {
        const auto start = trusted_comment.find_first_not_of(" \t");
        if (start == std::string_view::npos) break;
        trusted_comment.remove_prefix(start);
        const auto end = trusted_comment.find_first_of(" \t");
        const std::string_view field = trusted_comment.substr(0, end);
        // Matching at the start of a field keeps "oldversion:0.1.9" from counting as a version. A
        // second match returns none even when both values agree. A bare "version:" gives an empty
        // string, not none.
        if (field.starts_with(field_name)) {
            if (value) return std::nullopt;
            value = std::string(field.substr(field_name.size()));
        }
        if (end == std::string_view::npos) break;
        trusted_comment.remove_prefix(end);
    }
    return value;
}

}  // namespace

std::optional<std::string> signed_version(std::string_view trusted_comment) {
    return signed_field(trusted_comment, "version:");
}

std::optional<std::string> signed_platform(std::string_view trusted_comment) {
    return signed_field(trusted_comment, "platform:");
}

}  // namespace updater
