// libFuzzer target for the local bridge's request parsing: the head as the server reads it
// (up to the first blank line within the head limit), then the body of the length it
// declares. Any crash, sanitizer report or broken promise of the parser ends the run.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json_exact.hpp"
#include "bridges/premiere/local_bridge.hpp"
#include "bridges/premiere/local_request.hpp"

namespace {

constexpr std::string_view kHost = "127.0.0.1:47843";
constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr std::string_view kFilesPrefix = "/files/";

void require(bool promise) {
    if (!promise) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t end = input.substr(0, premiere_local::kMaxHeadBytes).find(kHeadEnd);
    if (end == std::string_view::npos) return 0;
    const std::string_view head = input.substr(0, end + kHeadEnd.size());

    const auto parsed = premiere_local::parse_head(head, kHost);
    if (!parsed) return 0;
    require(!parsed->method.empty() && !parsed->path.empty());
    require(!parsed->bearer || !parsed->bearer->empty());
    require(parsed->content_length <= premiere_local::kMaxBodyBytes);

    if (parsed->path.compare(0, kFilesPrefix.size(), kFilesPrefix) == 0) {
        const std::string_view name = std::string_view(parsed->path).substr(kFilesPrefix.size());
        // A name either list lets through is a plain file name of the folder.
        if (premiere_local::readable(name) || premiere_local::writable(name)) {
            require(name.find('/') == std::string_view::npos && name != "." && name != "..");
        }
    }

    const std::string_view rest = input.substr(head.size());
    if (parsed->content_length > rest.size()) return 0;
    const auto body = premiere_local::parse_body(rest.substr(0, parsed->content_length));
    if (body) {
        require(base::exactly_equal(*body, *body));
        require(base::exactly_equal(*body, base::sorted_members(*body)));
    }
    return 0;
}
