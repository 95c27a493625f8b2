/*
 * Takes a folder at the install root as proof of an installation, then searches its welcome text
 * for a version. No value means not installed, while an empty string means installed with the
 * version unknown, so callers must keep the two apart.
 */
#include "bridges/resolve/resolve_install_root.hpp"

#include <string_view>

#include "base/files/guarded_read.hpp"
#include "base/files/utf8.hpp"

namespace resolve {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kWelcomeLimit = 1'000'000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "DaVinci Resolve 18.6.4." or "DaVinci Resolve Studio 18.6.4." gives "18.6.4".
std::string version_in(std::string_view text) {
    constexpr std::string_view kProduct = "DaVinci Resolve ";
    constexpr std::string_view kStudio = "Studio ";
    // A mention without a version does not end the search: in "DaVinci Resolve is here. DaVinci
    // Resolve 18.6.4." the first yields no digits, and the second yields "18.6.4." and loses its
    // final full stop.
    for (std::size_t at = text.find(kProduct); at != std::string_view::npos; at = text.find(kProduct, at + 1)) {
        std::string_view rest = text.substr(at + kProduct.size());
        if (rest.starts_with(kStudio)) rest.remove_prefix(kStudio.size());
        std::size_t length = 0;
        while (length < rest.size() && (is_digit(rest[length]) || rest[length] == '.')) ++length;
        std::string_view version = rest.substr(0, length);
        while (!version.empty() && version.back() == '.') version.remove_suffix(1);
        if (!version.empty() && is_digit(version.front())) return std::string(version);
    }
    return "";
}

}  // namespace

std::optional<std::string> installed_version(const fs::path& root) {
    std::error_code failure;
    if (!fs::is_directory(root, failure)) return std::nullopt;
    auto welcome = base::read_regular_file(root / "docs" / "Welcome.txt", kWelcomeLimit, base::Links::Follow);
    if (!welcome) return std::string();
    return version_in(base::repair_utf8(*welcome));
}

}  // namespace resolve
