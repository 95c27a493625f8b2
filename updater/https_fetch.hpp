#pragma once
// HTTPS downloads with libcurl and the system's trust store. Only https is spoken, also
// after a redirect (a redirect to http fails); the answer must be a 2xx; a body that ends
// before its announced length fails; a body above the size limit fails; a transfer that
// stalls below its low-speed limit fails.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace updater {

/** A transfer that moves fewer than `bytes_per_second` on average over a whole `period` fails. */
struct LowSpeedLimit {
    std::uint64_t bytes_per_second = 0;  // 0: none
    std::chrono::seconds period{0};
};

struct FetchOptions {
    std::chrono::milliseconds time_limit{0};  // 0: none
    std::uint64_t size_limit = 0;             // 0: none
    /** Counts from the start of the transfer, its connection included. */
    LowSpeedLimit low_speed;
    /** A certificate file to trust instead of the system's store (loopback test servers). */
    std::optional<std::filesystem::path> trusted_certificates;
    /** Set from another thread to abandon the transfer. */
    const std::atomic<bool>* cancelled = nullptr;
    /** Once the head has arrived: the announced length, when there is one. */
    std::function<void(std::optional<std::uint64_t> length)> on_start;
    /** For each received chunk: its length. */
    std::function<void(std::size_t length)> on_chunk;
};

/** The whole body as text. */
base::Result<std::string> fetch_text(const std::string& url, const FetchOptions& options);

/** The body written into `file` (created, or truncated when it exists). */
base::Result<void> fetch_to_file(const std::string& url, const std::filesystem::path& file,
                                 const FetchOptions& options);

}  // namespace updater
