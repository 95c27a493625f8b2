/*
 * Looks up embedded page files by exact path, unpacks them, and derives content types from file
 * names. A found asset is a pointer into the table, which decompress then turns into a fresh
 * string.
 */
#include "ui/context/page_assets.hpp"

#include <brotli/decode.h>

namespace ui {

const PageAsset* find_page_asset(std::string_view path) {
    for (const PageAsset& asset : page_assets()) {
        if (asset.path == path) return &asset;
    }
    return nullptr;
}

std::optional<std::string> decompress(const PageAsset& asset) {
    std::string content(asset.original_size, '\0');
    std::size_t decoded_size = content.size();
    // decoded_size goes in as the room available and comes back as the bytes written, so a result
    // shorter than original_size is refused as well.
    const auto status = BrotliDecoderDecompress(asset.compressed_size, asset.compressed, &decoded_size,
                                                reinterpret_cast<std::uint8_t*>(content.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != asset.original_size) return std::nullopt;
    return content;
}

std::string_view mime_type_for(std::string_view path) {
    struct Kind {
        std::string_view extension;
        std::string_view mime_type;
    };
    static constexpr Kind kinds[] = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".json", "application/json"}, {".svg", "image/svg+xml"}, {".png", "image/png"},
        {".jpg", "image/jpeg"}, {".webp", "image/webp"}, {".woff2", "font/woff2"},
        {".woff", "font/woff"}, {".ico", "image/x-icon"}, {".txt", "text/plain; charset=utf-8"},
        {".wasm", "application/wasm"},
    };
    // Matching is case-sensitive: "/app.js" gives text/javascript, while "/APP.JS" falls through
    // to the generic type. Each extension includes its dot, so ".js" cannot match a ".mjs" name.
    for (const Kind& kind : kinds) {
        if (path.size() >= kind.extension.size() &&
            path.substr(path.size() - kind.extension.size()) == kind.extension) {
            return kind.mime_type;
        }
    }
    return "application/octet-stream";
}

}  // namespace ui
