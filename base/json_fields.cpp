/*
 * Reads typed members out of a JSON object and words each failure. The free read functions check
 * one value and give only a reason; the typed getters of Fields look the member up, call such a
 * reader and pass its failure through wrap, which applies the texts given at construction. A
 * required getter fails on a missing key, an optional one returns empty.
 */
#include "base/json_fields.hpp"

namespace base {

Result<std::string> read_text(const Json& value) {
    if (!value.is_string()) return error(invalid_type(value, "a string"));
    return value.get<std::string>();
}

Result<std::uint64_t> read_unsigned_integer(const Json& value) {
    // The parser stores integers of 0 and up as unsigned, so -3 arrives as signed and gives
    // "invalid value: integer `-3`, expected u64", while 1.5 falls through to the invalid type
    // text.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        return error("invalid value: integer `" + std::to_string(value.get<std::int64_t>()) + "`, expected u64");
    }
    return error(invalid_type(value, "u64"));
}

Result<double> read_number(const Json& value) {
    // Integers pass too and are converted; above 2^53 a double may not hold them exactly.
    if (value.is_number()) return value.get<double>();
    return error(invalid_type(value, "f64"));
}

Result<bool> read_boolean(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    return error(invalid_type(value, "a boolean"));
}

Result<std::int64_t> read_integer(const Json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return error(invalid_type(value, "i64"));
}

// Keeps a reference to the JSON value and no copy, so that value must outlive these Fields.
Fields::Fields(const Json& object, Texts texts) : object_(object), texts_(std::move(texts)) {}

Result<Fields> Fields::record(const Json& value, std::string_view record_name) {
    // members() accepts any value; the check after it is what refuses a non-object, for example an
    // array with "invalid type: sequence, expected struct" and the record's name.
    Fields fields = members(value);
    OV_TRY_VOID(fields.require_record(record_name));
    return fields;
}

Fields Fields::members(const Json& value) {
    // A missing member is named, while a mismatch passes the reader's reason on without its key.
    return Fields(value, Texts{
                             [](std::string_view key) { return "missing field `" + std::string(key) + "`"; },
                             [](std::string_view, const std::string& reason) { return reason; },
                         });
}

Result<void> Fields::require_record(std::string_view record_name) const {
    if (!object_.is_object()) return error(invalid_type(object_, "struct " + std::string(record_name)));
    return {};
}

const Json* Fields::find(std::string_view key) const {
    // On a non-object each lookup finds nothing, so required members report missing and optional
    // ones come back empty.
    if (!object_.is_object()) return nullptr;
    auto found = object_.find(key);
    return found == object_.end() ? nullptr : &*found;
}

Result<const Json*> Fields::required(std::string_view key) const {
    const Json* found = find(key);
    if (found == nullptr) return error(texts_.missing(key));
    return found;
}

namespace {
template <typename T>
Result<T> wrap(const Fields::Texts& texts, std::string_view key, Result<T> read) {
    // Only failures are reworded; a good result passes through untouched.
    if (!read) return error(texts.mismatch(key, read.error()));
    return read;
}
}  // namespace

Result<std::string> Fields::text(std::string_view key) const {
    const Json* found = OV_TRY(required(key));
    return wrap(texts_, key, read_text(*found));
}

Result<std::optional<std::string>> Fields::optional_text(std::string_view key) const {
    const Json* found = find(key);
    // An explicit null counts as absent, but a member of the wrong type is still an error.
    if (found == nullptr || found->is_null()) return std::optional<std::string>{};
    return std::optional<std::string>(OV_TRY(wrap(texts_, key, read_text(*found))));
}

Result<std::uint64_t> Fields::unsigned_integer(std::string_view key) const {
    const Json* found = OV_TRY(required(key));
    return wrap(texts_, key, read_unsigned_integer(*found));
}

Result<std::optional<std::uint64_t>> Fields::optional_unsigned_integer(std::string_view key) const {
    const Json* found = find(key);
    if (found == nullptr || found->is_null()) return std::optional<std::uint64_t>{};
    return std::optional<std::uint64_t>(OV_TRY(wrap(texts_, key, read_unsigned_integer(*found))));
}

Result<double> Fields::number(std::string_view key) const {
    const Json* found = OV_TRY(required(key));
    return wrap(texts_, key, read_number(*found));
}

Result<std::optional<double>> Fields::optional_number(std::string_view key) const {
    const Json* found = find(key);
    if (found == nullptr || found->is_null()) return std::optional<double>{};
    return std::optional<double>(OV_TRY(wrap(texts_, key, read_number(*found))));
}

Result<bool> Fields::boolean(std::string_view key) const {
    const Json* found = OV_TRY(required(key));
    return wrap(texts_, key, read_boolean(*found));
}

Result<std::optional<bool>> Fields::optional_boolean(std::string_view key) const {
    const Json* found = find(key);
    if (found == nullptr || found->is_null()) return std::optional<bool>{};
    return std::optional<bool>(OV_TRY(wrap(texts_, key, read_boolean(*found))));
}

Result<std::optional<std::int64_t>> Fields::optional_integer(std::string_view key) const {
    const Json* found = find(key);
    if (found == nullptr || found->is_null()) return std::optional<std::int64_t>{};
    return std::optional<std::int64_t>(OV_TRY(wrap(texts_, key, read_integer(*found))));
}

Result<Json> Fields::value(std::string_view key) const {
    const Json* found = OV_TRY(required(key));
    // Returns a copy, so it may outlive the source. A member that is present but null succeeds.
    return *found;
}

}  // namespace base
