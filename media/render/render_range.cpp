/*
 * Turns one JSON value into a RenderRange, from either an object or a four-element array. Both
 * forms read start, end, first frame and end frame in that order, and the first read that fails
 * supplies the error. The frame numbers pass through the same integer check and are then joined
 * into one optional span, so both forms obey the same rules.
 */
#include "media/render/render_range.hpp"

#include <limits>
#include <string>

#include "base/json_fields.hpp"

namespace media {

namespace {

constexpr const char* kRecordName = "RenderRange";

// A frame number: a JSON integer within the signed 64-bit range, or null for "not given".
base::Result<std::optional<std::int64_t>> read_frame(const base::Json& value) {
    if (value.is_null()) return std::optional<std::int64_t>{};
    // Unsigned values are handled first so that one above the signed maximum, such as
    // 18446744073709551615, gets an error naming it and never reaches the cast below.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return base::error("invalid value: integer `" + std::to_string(number) + "`, expected i64");
        }
        return std::optional<std::int64_t>(static_cast<std::int64_t>(number));
    }
    if (value.is_number_integer()) return std::optional<std::int64_t>(value.get<std::int64_t>());
    // Fractions end up here as well: 1.5 is refused, not rounded to a frame.
    return base::error(base::invalid_type(value, "i64"));
}

// The first and end frame, both given or both absent.
base::Result<std::optional<FrameSpan>> frame_span(const std::optional<std::int64_t>& start,
                                                  const std::optional<std::int64_t>& end) {
    if (start.has_value() != end.has_value()) return base::error("`startFrame` and `endFrame` go together");
    // After the check above, an empty start means the end is empty too, so both can be
    // dereferenced below.
    if (!start) return std::optional<FrameSpan>{};
    return std::optional<FrameSpan>(FrameSpan{Frames{*start}, Frames{*end}});
}

// A missing key and an explicit null give the same empty result.
base::Result<std::optional<std::int64_t>> optional_frame(const base::Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return std::optional<std::int64_t>{};
    return read_frame(*found);
}

base::Result<RenderRange> read_array(const base::Json& items) {
    const std::string expected = std::string("struct ") + kRecordName + " with 4 elements";
    // The length is settled before any element is indexed; too short and too long have different
    // texts.
    if (items.size() < 4) {
        return base::error("invalid length " + std::to_string(items.size()) + ", expected " + expected);
    }
    if (items.size() > 4) {
        return base::error("invalid length " + std::to_string(items.size()) + ", expected fewer elements in array");
    }
    RenderRange range;
    range.seconds.start = OV_TRY(base::read_number(items[0]));
    range.seconds.end = OV_TRY(base::read_number(items[1]));
    const auto start = OV_TRY(read_frame(items[2]));
    const auto end = OV_TRY(read_frame(items[3]));
    range.frames = OV_TRY(frame_span(start, end));
    return range;
}

}  // namespace

// Anything that isn't an array is left to the record check, which refuses values such as a plain
// string.
base::Result<RenderRange> read_render_range(const base::Json& value) {
    if (value.is_array()) return read_array(value);
    const base::Fields fields = OV_TRY(base::Fields::record(value, kRecordName));
    RenderRange range;
    range.seconds.start = OV_TRY(fields.number("start"));
    range.seconds.end = OV_TRY(fields.number("end"));
    const auto start = OV_TRY(optional_frame(value, "startFrame"));
    const auto end = OV_TRY(optional_frame(value, "endFrame"));
    range.frames = OV_TRY(frame_span(start, end));
    return range;
}

}  // namespace media
