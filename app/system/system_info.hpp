#pragma once
// Facts about the machine for the page's usage events: the operating system's name and
// version, the processor and the physical memory. Read from files and system calls only, so
// the main thread never waits for a child process.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace app::system {

struct SystemInfo {
    std::string macos_version;  // kept under the page's key `macosVersion`; holds the Linux text
    std::string chip;
    std::uint64_t memory_gb = 0;
};

/** The record with the members `macosVersion`, `chip` and `memoryGb`. */
base::Json to_json(const SystemInfo& info);

/** PRETTY_NAME of an os-release text, else VERSION_ID; nothing when neither has a value. */
std::optional<std::string> os_version_from_os_release(std::string_view os_release);

/** The first "model name" of a /proc/cpuinfo text; nothing when there is none or it is blank. */
std::optional<std::string> chip_from_cpuinfo(std::string_view cpuinfo);

/** The machine name as uname(2) gives it, trimmed; nothing when blank. */
std::optional<std::string> chip_from_machine(std::string_view machine);

/** Physical memory in bytes from the page count and size; saturates instead of wrapping. */
std::optional<std::uint64_t> memory_bytes(long pages, long page_size);

/** Decimal gigabytes, rounded to the nearest whole number with halves up; 0 when unknown. */
std::uint64_t memory_gigabytes(std::optional<std::uint64_t> bytes);

/** The facts of this machine. Never fails: each member has its fallback. */
SystemInfo system_info();

}  // namespace app::system
