#include "app/system/system_info.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include "base/files/guarded_read.hpp"
#include "base/files/utf8.hpp"
#include "base/text/trim.hpp"

namespace app::system {

namespace {

using base::trim;

constexpr const char* kUnknown = "unknown";
constexpr std::size_t kMaxOsReleaseBytes = 64 * 1024;
// /proc/cpuinfo grows with the number of processors; the first block is all we need, but
// the file is read whole.
constexpr std::size_t kMaxCpuinfoBytes = 16 * 1024 * 1024;

std::optional<std::string> non_empty(std::string_view text) {
    const std::string_view trimmed = trim(text);
    if (trimmed.empty()) return std::nullopt;
    return base::repair_utf8(trimmed);
}

// An os-release value: shell-like quoting with double or single quotes, and backslash
// escapes inside double quotes or unquoted.
std::string unquote(std::string_view value) {
    std::string result;
    char quote = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
        } else if (c == quote) {
            quote = 0;
        } else if (c == '\\' && quote != '\'' && i + 1 < value.size()) {
            result += value[++i];
        } else {
            result += c;
        }
    }
    return result;
}

template <typename Visit>
void for_each_line(std::string_view text, Visit visit) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        visit(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

}  // namespace

base::Json to_json(const SystemInfo& info) {
    return base::Json{{"macosVersion", info.macos_version}, {"chip", info.chip}, {"memoryGb", info.memory_gb}};
}

std::optional<std::string> os_version_from_os_release(std::string_view os_release) {
    std::optional<std::string> pretty_name;
    std::optional<std::string> version_id;
    for_each_line(os_release, [&](std::string_view line) {
        line = trim(line);
        if (line.empty() || line.front() == '#') return;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return;
        const std::string_view key = line.substr(0, equals);
        if (key != "PRETTY_NAME" && key != "VERSION_ID") return;
        // A later assignment replaces an earlier one, as when the file is sourced.
        auto value = non_empty(unquote(line.substr(equals + 1)));
        (key == "PRETTY_NAME" ? pretty_name : version_id) = std::move(value);
    });
    return pretty_name ? pretty_name : version_id;
}

std::optional<std::string> chip_from_cpuinfo(std::string_view cpuinfo) {
    std::optional<std::string> chip;
    bool found = false;
    for_each_line(cpuinfo, [&](std::string_view line) {
        if (found) return;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || trim(line.substr(0, colon)) != "model name") return;
        found = true;
        chip = non_empty(line.substr(colon + 1));
    });
    return chip;
}

std::optional<std::string> chip_from_machine(std::string_view machine) { return non_empty(machine); }

std::optional<std::uint64_t> memory_bytes(long pages, long page_size) {
    if (pages <= 0 || page_size <= 0) return std::nullopt;
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(pages), static_cast<std::uint64_t>(page_size), &bytes)) {
        return UINT64_MAX;
    }
    return bytes;
}

std::uint64_t memory_gigabytes(std::optional<std::uint64_t> bytes) {
    if (!bytes) return 0;
    constexpr std::uint64_t kGigabyte = 1'000'000'000;
    // Quotient and remainder instead of (bytes + half) / gigabyte, which wraps near 2^64.
    return *bytes / kGigabyte + (*bytes % kGigabyte >= kGigabyte / 2 ? 1 : 0);
}

SystemInfo system_info() {
    SystemInfo info;

    std::optional<std::string> version;
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        if (auto text = base::read_regular_file(path, kMaxOsReleaseBytes, base::Links::Follow)) {
            version = os_version_from_os_release(*text);
            break;
        }
    }
    info.macos_version = version.value_or(kUnknown);

    std::optional<std::string> chip;
    if (auto text = base::read_regular_file("/proc/cpuinfo", kMaxCpuinfoBytes, base::Links::Follow)) {
        chip = chip_from_cpuinfo(*text);
    }
    if (!chip) {
        struct utsname names {};
        if (::uname(&names) == 0) chip = chip_from_machine(names.machine);
    }
    info.chip = chip.value_or(kUnknown);

    info.memory_gb = memory_gigabytes(memory_bytes(::sysconf(_SC_PHYS_PAGES), ::sysconf(_SC_PAGE_SIZE)));
    return info;
}

}  // namespace app::system
