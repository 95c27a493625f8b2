/*
 * Turns the text of a fetched manifest into a Release, stopping at the first thing that is missing
 * or wrong. The version must parse before the address and signature are looked for. The signature
 * is only carried along as text here; it is checked against the package later, in minisign.cpp.
 */
#include "updater/manifest.hpp"

#include "base/json.hpp"

namespace updater {

std::string_view platform_key() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#else
    return "linux-unknown";
#endif
}

namespace {

// A member of the wrong type counts as absent, so "notes": 5 reads like no notes at all. The
// object check comes first because a platform's entry may be any JSON value.
std::optional<std::string> text_member(const base::Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

base::Result<Release> parse_manifest(std::string_view text, std::string_view platform) {
    auto document = base::parse_json(text);
    if (!document || !document->is_object()) return base::error("The update manifest is not a JSON object.");
    Release release;
    const auto version = text_member(*document, "version");
    const auto number = version ? parse_version(*version) : std::nullopt;
    if (!number) return base::error("The update manifest gives no valid version.");
    release.version = *version;
    release.number = *number;
    release.notes = text_member(*document, "notes");
    release.date = text_member(*document, "pub_date");

    std::optional<std::string> url;
    std::optional<std::string> signature;
    const auto platforms = document->find("platforms");
    // A platform without an entry does not fall back to the top level: both texts stay unset and
    // are refused below. A `platforms` that is not an object, such as null, is ignored.
    if (platforms != document->end() && platforms->is_object()) {
        const auto entry = platforms->find(std::string(platform));
        if (entry != platforms->end()) {
            url = text_member(*entry, "url");
            signature = text_member(*entry, "signature");
        }
    } else {
        url = text_member(*document, "url");
        signature = text_member(*document, "signature");
    }
    if (!url || url->empty() || !signature || signature->empty()) {
        return base::error("The update manifest has no download address and signature for " + std::string(platform) +
                           ".");
    }
    release.url = std::move(*url);
    release.signature = std::move(*signature);
    return release;
}

}  // namespace updater
