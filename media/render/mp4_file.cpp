#include "media/render/mp4_file.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "media/render/file_header.hpp"

namespace media {

namespace {

std::uint64_t big_endian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

struct Box {
    std::array<char, 4> type{};
    std::uint64_t body = 0;  // where its content begins
    std::uint64_t end = 0;   // where the next box begins
};

// The box at `at` within a parent ending at `limit`, or nothing past the last one.
base::Result<std::optional<Box>> box_at(const HeaderReader& file, std::uint64_t at, std::uint64_t limit) {
    std::array<unsigned char, 16> header{};
    if (at + 8 > limit || !OV_TRY(file.read_at(header.data(), 8, at))) return std::optional<Box>{};
    Box box;
    std::memcpy(box.type.data(), header.data() + 4, 4);
    std::uint64_t size = big_endian(header.data(), 4);
    box.body = at + 8;
    if (size == 1) {  // the size follows as 64 bits
        if (at + 16 > limit || !OV_TRY(file.read_at(header.data() + 8, 8, at + 8))) return std::optional<Box>{};
        size = big_endian(header.data() + 8, 8);
        box.body = at + 16;
    } else if (size == 0) {  // up to the end of its parent
        size = limit - at;
    }
    if (size < box.body - at || size > limit - at) return std::optional<Box>{};
    box.end = at + size;
    return std::optional<Box>(box);
}

// The first box of `type` among the children of [from, limit).
base::Result<std::optional<Box>> find_box(const HeaderReader& file, std::uint64_t from, std::uint64_t limit,
                                         const char* type) {
    for (std::uint64_t at = from;;) {
        const auto box = OV_TRY(box_at(file, at, limit));
        if (!box) return std::optional<Box>{};
        if (std::memcmp(box->type.data(), type, 4) == 0) return box;
        at = box->end;
    }
}

}  // namespace

base::Result<std::optional<double>> read_mp4_duration(const std::filesystem::path& path) {
    const HeaderReader file = OV_TRY(HeaderReader::open(path));
    if (!file.regular()) return std::optional<double>{};

    const auto movie = OV_TRY(find_box(file, 0, file.size(), "moov"));
    if (!movie) return std::optional<double>{};
    const auto header = OV_TRY(find_box(file, movie->body, movie->end, "mvhd"));
    if (!header) return std::optional<double>{};
    // Version 0: creation and change times, time scale and duration in 32 bits each;
    // version 1: the times and the duration in 64 bits.
    std::array<unsigned char, 32> fields{};
    const std::size_t wanted = 4 + 28;
    if (header->end - header->body < 4 + 16 || !OV_TRY(file.read_at(fields.data(), 4, header->body))) {
        return std::optional<double>{};
    }
    const bool wide = fields[0] == 1;
    const std::size_t size = wide ? wanted : 4 + 16;
    if (header->end - header->body < size || !OV_TRY(file.read_at(fields.data(), size, header->body))) {
        return std::optional<double>{};
    }
    const std::uint64_t time_scale = big_endian(fields.data() + (wide ? 20 : 12), 4);
    const std::uint64_t duration = wide ? big_endian(fields.data() + 24, 8) : big_endian(fields.data() + 16, 4);
    if (time_scale == 0) return std::optional<double>{};
    return std::optional<double>(static_cast<double>(duration) / static_cast<double>(time_scale));
}

}  // namespace media
