/*
 * Finds where the samples lie in a RIFF/WAVE file by walking its chunk headers, and joins runs of
 * frames from such files into a new one. write_wav_pieces goes over its pieces twice: the first
 * pass reads each file's layout through read_wav_layout and checks every piece, which also yields
 * the sizes the header needs, and the second copies the bytes through one shared buffer. The
 * destination is opened between the two, so pieces refused by the checks leave it untouched.
 */
#include "media/render/wav_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include "base/files/unique_fd.hpp"
#include "base/os_error.hpp"
#include "media/render/file_header.hpp"

namespace media {

namespace {

// Each byte is widened to unsigned 32 bits before its shift, because a byte of 0x80 or more,
// promoted to int, would shift into the sign bit. The bytes 80 BB 00 00 give 0xBB80, which is
// 48000.
std::uint32_t little_endian_32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint16_t little_endian_16(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

void append_32(std::string& to, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) to.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// A write may take fewer bytes than it was offered, so the loop moves on by what was taken until
// nothing is left.
base::Result<void> write_all(int descriptor, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(descriptor, bytes, size);
        // An interrupted call wrote nothing, so the same bytes are offered again.
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return base::error(base::os_error_text(errno));
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

// A file the pieces come from: its layout, read once, and its open descriptor.
struct PieceSource {
    WavLayout layout;
    HeaderReader reader;
};

// Copies in steps of at most the buffer's size, so the buffer must not be empty or the loop would
// never advance. Each read names its own offset, which lets pieces of one file come in any order.
base::Result<void> copy_bytes(const HeaderReader& from, std::uint64_t offset, std::uint64_t count, int to,
                              std::vector<char>& buffer) {
    while (count > 0) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.size()));
        if (!OV_TRY(from.read_at(buffer.data(), piece, offset))) return base::error("a segment ended early");
        OV_TRY_VOID(write_all(to, buffer.data(), piece));
        count -= piece;
        offset += piece;
    }
    return {};
}

}  // namespace

base::Result<std::optional<WavLayout>> read_wav_layout(const std::filesystem::path& path) {
    // Returned as a success holding nothing, which callers can tell apart from a failed read.
    const std::optional<WavLayout> kNotWav;
    const HeaderReader file = OV_TRY(HeaderReader::open(path));
    if (!file.regular()) return kNotWav;
    const std::uint64_t file_size = file.size();

    std::array<unsigned char, 12> riff{};
    // Bytes 4 to 7, the stated RIFF size, are not checked.
    if (!OV_TRY(file.read_at(riff.data(), riff.size(), 0)) || std::memcmp(riff.data(), "RIFF", 4) != 0 ||
        std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
        return kNotWav;
    }
    WavLayout layout;
    bool has_format = false;
    std::uint64_t at = riff.size();
    std::array<unsigned char, 8> header{};
    while (OV_TRY(file.read_at(header.data(), header.size(), at))) {
        const std::uint64_t size = little_endian_32(header.data() + 4);
        const std::uint64_t body = at + header.size();
        if (std::memcmp(header.data(), "fmt ", 4) == 0) {
            // The lower bound keeps the field reads at offsets 4 and 12 inside the chunk; the
            // upper one limits what a size taken from the file can allocate.
            if (size < 16 || size > 1024) return kNotWav;
            layout.format_chunk.resize(static_cast<std::size_t>(size));
            if (!OV_TRY(file.read_at(layout.format_chunk.data(), layout.format_chunk.size(), body))) {
                return kNotWav;
            }
            const auto* bytes = reinterpret_cast<const unsigned char*>(layout.format_chunk.data());
            layout.sample_rate = little_endian_32(bytes + 4);
            layout.block_align = little_endian_16(bytes + 12);
            has_format = true;
        } else if (std::memcmp(header.data(), "data", 4) == 0) {
            // The format has to come first, since the walk ends at the first samples chunk.
            if (!has_format) return kNotWav;
            layout.data_offset = body;
            // A writer that could not come back to the header leaves its size open.
            layout.data_bytes = std::min(size, file_size > body ? file_size - body : 0);
            return std::optional<WavLayout>(std::move(layout));
        }
        // A chunk at 36 with a 3-byte body has its body at 44, and the next header is looked for
        // at 48.
        at = body + size + (size % 2);  // chunks are padded to an even length
    }
    return kNotWav;
}

double wav_seconds(const WavLayout& layout) {
    if (layout.sample_rate == 0 || layout.block_align == 0) return 0;
    // The integer division drops an incomplete last frame: 61 bytes at 6 per frame count as 10
    // frames.
    return static_cast<double>(layout.data_bytes / layout.block_align) / layout.sample_rate;
}

base::Result<void> write_wav_pieces(const std::vector<WavPiece>& pieces, const std::filesystem::path& destination) {
    std::map<std::filesystem::path, PieceSource> sources;
    std::uint64_t data_bytes = 0;
    // Points into a map entry, which stays in place while further files are added.
    const std::string* format = nullptr;
    for (const WavPiece& piece : pieces) {
        auto found = sources.find(piece.file);
        if (found == sources.end()) {
            auto layout = OV_TRY(read_wav_layout(piece.file));
            if (!layout || layout->block_align == 0) return base::error("a segment is not a WAV file");
            HeaderReader reader = OV_TRY(HeaderReader::open(piece.file));
            found = sources.emplace(piece.file, PieceSource{std::move(*layout), std::move(reader)}).first;
        }
        const WavLayout& layout = found->second.layout;
        // The chunks are compared byte for byte, so one header and one frame size hold for all the
        // pieces.
        if (format && layout.format_chunk != *format) return base::error("the segments differ");
        format = &layout.format_chunk;
        const std::uint64_t frames_held = layout.data_bytes / layout.block_align;
        // Comparing with what remains avoids a sum that could wrap: with 2 frames held, a start of
        // 1 and a count of 2^64 - 1 would add up to 0. The first test keeps the subtraction from
        // going below zero.
        if (piece.first_frame > frames_held || piece.frames > frames_held - piece.first_frame) {
            return base::error("a segment ended early");
        }
        data_bytes += piece.frames * layout.block_align;
    }
    if (!format) return base::error("no segments");
    // Chunks are padded to an even length, the samples' chunk too.
    const std::uint64_t riff_bytes = 4 + 8 + format->size() + format->size() % 2 + 8 + data_bytes + data_bytes % 2;
    if (riff_bytes > std::numeric_limits<std::uint32_t>::max()) return base::error("the sound is too long for WAV");

    std::string header = "RIFF";
    append_32(header, static_cast<std::uint32_t>(riff_bytes));
    header += "WAVEfmt ";
    append_32(header, static_cast<std::uint32_t>(format->size()));
    header += *format;
    if (format->size() % 2) header.push_back('\0');
    header += "data";
    // The stated size leaves out the pad byte, although the RIFF size includes it.
    append_32(header, static_cast<std::uint32_t>(data_bytes));

    // An existing file is emptied, while a symbolic link as the last part of the path makes the
    // open fail.
    base::UniqueFd to(::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!to) return base::error(base::os_error_text(errno));
    OV_TRY_VOID(write_all(to.get(), header.data(), header.size()));
    std::vector<char> buffer(1 << 20);
    for (const WavPiece& piece : pieces) {
        const PieceSource& source = sources.at(piece.file);
        const std::uint64_t align = source.layout.block_align;
        OV_TRY_VOID(copy_bytes(source.reader, source.layout.data_offset + piece.first_frame * align,
                               piece.frames * align, to.get(), buffer));
    }
    if (data_bytes % 2) OV_TRY_VOID(write_all(to.get(), "", 1));
    // A late write error shows up at the close.
    return to.close();
}

}  // namespace media
