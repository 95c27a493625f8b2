#pragma once
// The peak resident memory of this process (VmHWM), for tests that show a flood of input
// costs bounded memory. The peak is reset first, so earlier work in the process does not
// count; bounds are generous, since the figure includes the allocator's own slack.

#include <cstddef>
#include <fstream>
#include <string>

namespace testing_support {

// Under AddressSanitizer freed memory stays resident in its quarantine (256 MiB by default)
// and every allocation carries red zones, so bounds get this much more room there; the
// gigabyte floods of the tests, kept whole, would still exceed them.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::size_t kSanitizerAllowance = 512u * 1024 * 1024;
#else
inline constexpr std::size_t kSanitizerAllowance = 0;
#endif

/** Starts a new peak: writing "5" to clear_refs sets VmHWM to the current resident size. */
inline void reset_peak_memory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

/** The peak resident size since the last reset, in bytes; 0 when /proc does not say. */
inline std::size_t peak_memory_bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;  // given in kB
    }
    return 0;
}

/** The resident size now, in bytes. */
inline std::size_t resident_memory_bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

}  // namespace testing_support
