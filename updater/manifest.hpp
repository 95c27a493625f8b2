#pragma once
// The static update manifest: a JSON document with the offered `version`, its `notes` and
// publication date `pub_date` (both optional), and the package's download `url` and minisign
// `signature`, either at the top level or per platform under `platforms` (for this build
// "linux-x86_64" or "linux-aarch64"). When `platforms` is given, only this platform's entry
// counts.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "updater/version.hpp"

namespace updater {

struct Release {
    std::string version;
    Version number;
    std::optional<std::string> notes;
    std::optional<std::string> date;
    std::string url;
    std::string signature;
};

/** This build's platform key in `platforms`. */
std::string_view platform_key();

/** Reads a manifest; fails with a sentence naming what is missing or wrong. */
base::Result<Release> parse_manifest(std::string_view text, std::string_view platform = platform_key());

}  // namespace updater
