#pragma once
// The page's files, compressed with Brotli at build time and compiled into the executable.
// The table itself is generated (asset_table_generator); this is its interface.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ui {

struct PageAsset {
    std::string_view path;       // the path key, "/index.html"
    std::string_view mime_type;  // "text/html; charset=utf-8"
    const unsigned char* compressed;
    std::size_t compressed_size;
    std::size_t original_size;
};

/** Every embedded asset; defined by the generated table. */
std::span<const PageAsset> page_assets();

/** The asset under `path` (with its leading "/"), if any. */
const PageAsset* find_page_asset(std::string_view path);

/** The decompressed content, or nothing when the stored data is damaged. */
std::optional<std::string> decompress(const PageAsset& asset);

/** The content type served for a file name, by its extension. */
std::string_view mime_type_for(std::string_view path);

}  // namespace ui
