#pragma once
// The speech models that the application knows: two public whisper.cpp models, fixed at
// build time, each with its size and SHA-256 digest so that every byte can be verified.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace media {

struct WhisperModel {
    std::string id;
    std::string file_name;
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hexadecimal digits
    std::string download_address;
};

using ModelCatalogue = std::vector<WhisperModel>;

/** The id that the page uses when the user picked none. */
inline constexpr std::string_view kDefaultModelId = "large-v3-turbo";

/**
 * The built-in entries, in catalogue order, downloaded from `download_base` followed by the
 * file name (the base ends in "/").
 */
ModelCatalogue whisper_models(std::string_view download_base);

/**
 * The catalogue the application uses: the built-in entries at the public model host of
 * the build settings, or, when the environment variable `kCatalogueFileVariable` names a
 * file, the entries of that file (test runs serve small models from a loopback server).
 * Read once per process; a file that cannot be read gives an empty catalogue and a line
 * on standard error, never the built-in entries.
 */
const ModelCatalogue& whisper_models();

inline constexpr const char* kCatalogueFileVariable = "ORVANE_MODEL_CATALOGUE";

/**
 * A catalogue file: a JSON array of {"id", "fileName", "size", "sha256", "url"}. The file
 * name must be a plain name (it is joined to the models folder), the digest 64 lower-case
 * hexadecimal digits and the address an http or https one.
 */
base::Result<ModelCatalogue> read_model_catalogue(const std::filesystem::path& path);

/** The download base of the build settings: "<host>/<account>/whisper.cpp/resolve/main/". */
std::string default_download_base();

/** The entry whose id is exactly `id` (case-sensitive), or null. */
const WhisperModel* find_model(const ModelCatalogue& catalogue, std::string_view id);

}  // namespace media
