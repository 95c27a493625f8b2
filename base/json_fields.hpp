#pragma once
// Typed reading of the members of a JSON object, with the mismatch texts the page sees
// ("invalid type: string \"x\", expected u64"). Used for command arguments and for the
// records inside them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace base {

class Fields {
public:
    /** Texts for a failing member: `missing(key)`, and `mismatch(key, reason)`. */
    struct Texts {
        std::function<std::string(std::string_view key)> missing;
        std::function<std::string(std::string_view key, const std::string& reason)> mismatch;
    };

    Fields(const Json& object, Texts texts);

    /** Fields of a record: its members are named in "missing field `x`" texts. */
    static Result<Fields> record(const Json& value, std::string_view record_name);
    /** The members of any value, with the record texts: a value that is no object has none. */
    static Fields members(const Json& value);

    bool is_object() const { return object_.is_object(); }
    /** Refuses a value that is no object, with the text `record` gives. */
    Result<void> require_record(std::string_view record_name) const;

    Result<std::string> text(std::string_view key) const;
    Result<std::optional<std::string>> optional_text(std::string_view key) const;
    Result<std::uint64_t> unsigned_integer(std::string_view key) const;
    Result<std::optional<std::uint64_t>> optional_unsigned_integer(std::string_view key) const;
    Result<double> number(std::string_view key) const;
    Result<std::optional<double>> optional_number(std::string_view key) const;
    Result<bool> boolean(std::string_view key) const;
    Result<std::optional<bool>> optional_boolean(std::string_view key) const;
    /** A whole number of either sign. */
    Result<std::optional<std::int64_t>> optional_integer(std::string_view key) const;
    /** Any JSON value, passed on unchanged; only a missing key fails. */
    Result<Json> value(std::string_view key) const;

    /** A list whose items are read by `item`; an item's failure names the list's key. */
    template <typename T>
    Result<std::vector<T>> list(std::string_view key,
                                const std::function<Result<T>(const Json&)>& item) const {
        const Json* found = find(key);
        if (found == nullptr) return error(texts_.missing(key));
        if (!found->is_array()) return error(texts_.mismatch(key, invalid_type(*found, "a sequence")));
        std::vector<T> items;
        items.reserve(found->size());
        for (const Json& entry : *found) {
            auto read = item(entry);
            if (!read) return error(texts_.mismatch(key, read.error()));
            items.push_back(std::move(*read));
        }
        return items;
    }

    /** A nested record read by `reader`; its failure names this object's key. */
    template <typename T>
    Result<T> nested(std::string_view key, const std::function<Result<T>(const Json&)>& reader) const {
        const Json* found = find(key);
        if (found == nullptr) return error(texts_.missing(key));
        auto read = reader(*found);
        if (!read) return error(texts_.mismatch(key, read.error()));
        return read;
    }

private:
    const Json* find(std::string_view key) const;
    Result<const Json*> required(std::string_view key) const;

    const Json& object_;
    Texts texts_;
};

/** Value readers shared by Fields and by list items: the reason texts alone. */
Result<std::string> read_text(const Json& value);
Result<std::uint64_t> read_unsigned_integer(const Json& value);
Result<double> read_number(const Json& value);
Result<bool> read_boolean(const Json& value);
Result<std::int64_t> read_integer(const Json& value);

}  // namespace base
