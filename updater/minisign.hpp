#pragma once
// Verification of minisign signatures (Ed25519): a key is the base64 text of a minisign
// public-key file, a signature the base64 text of a `.minisig` file. Only prehashed
// signatures are accepted: Ed25519 over the BLAKE2b-512 digest of the package, made by the
// key whose id the signature names, with the global signature over the signature and its
// trusted comment checked too. Legacy signatures (over the whole file) are refused.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace updater {

struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

/** A key setting: the base64 text of a minisign public-key file. */
base::Result<PublicKey> parse_public_key(std::string_view setting);

/** A signature from a manifest: the base64 text of a `.minisig` file. */
base::Result<Signature> parse_signature(std::string_view text);

/** BLAKE2b-512 of a file's bytes, read in large blocks. */
base::Result<std::string> blake2b_512_of_file(const std::filesystem::path& path);
std::string blake2b_512(std::string_view bytes);

/** Checks `signature` for the package whose BLAKE2b-512 digest is `digest`. */
base::Result<void> verify_digest(const PublicKey& key, const Signature& signature, std::string_view digest);

/**
 * Parses the signature text and checks it against the file at `package`; the verified
 * signature, whose trusted comment the key has vouched for.
 */
base::Result<Signature> verify_file(const PublicKey& key, std::string_view signature_text,
                                    const std::filesystem::path& package);

/**
 * The version a trusted comment names: its one `version:<version>` field among the fields
 * separated by blanks or tabs (minisign's own comments look like "timestamp:1700000000\tfile:x").
 * None when there is no such field, or more than one.
 */
std::optional<std::string> signed_version(std::string_view trusted_comment);

/** The platform key (as the manifest's `platforms` names it) of its one `platform:<key>` field, the same way. */
std::optional<std::string> signed_platform(std::string_view trusted_comment);

// The texts of refusals (shown behind the banner's own lead-in).
inline constexpr const char* kUnreadableSignature = "The update's signature could not be read.";
inline constexpr const char* kLegacySignature =
    "The update's signature uses minisign's legacy format, which Orvane does not accept.";
inline constexpr const char* kOtherKey = "The update was signed with a key this build of Orvane does not trust.";
inline constexpr const char* kPackageMismatch = "The downloaded update does not match its signature.";
inline constexpr const char* kCommentMismatch = "The update signature's trusted comment does not match its signature.";
inline constexpr const char* kInvalidKey = "The update key of this build is not a valid minisign public key.";

}  // namespace updater
