#pragma once
// A finished file opened to read its header: the length of a render is read from it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <utility>

#include "base/files/unique_fd.hpp"
#include "base/result.hpp"

namespace media {

class HeaderReader {
public:
    /** Opens `file` for reading; the error is the operating-system error's text. */
    static base::Result<HeaderReader> open(const std::filesystem::path& file);
    HeaderReader(HeaderReader&& other) noexcept = default;
    HeaderReader(const HeaderReader&) = delete;
    HeaderReader& operator=(const HeaderReader&) = delete;
    HeaderReader& operator=(HeaderReader&&) = delete;

    /** Whether it is a regular file (a FIFO or device holds no header to read). */
    bool regular() const { return regular_; }
    std::uint64_t size() const { return size_; }
    /** Reads exactly `count` bytes at `offset`: false when the file ends first. */
    base::Result<bool> read_at(void* into, std::size_t count, std::uint64_t offset) const;

private:
    HeaderReader(base::UniqueFd descriptor, bool regular, std::uint64_t size)
        : descriptor_(std::move(descriptor)), regular_(regular), size_(size) {}
    base::UniqueFd descriptor_;
    bool regular_;
    std::uint64_t size_;
};

}  // namespace media
