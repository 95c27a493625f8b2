/*
 * Writes JSON text, parses it behind two checks and names values for mismatch texts. parse_json
 * looks at the byte-order mark and the nesting before nlohmann's parser sees the text, and turns
 * that parser's exceptions into error results, so callers handle one kind of failure.
 */
#include "base/json.hpp"

#include <charconv>
#include <cmath>

namespace base {

namespace {
constexpr auto kReplace = Json::error_handler_t::replace;
}

std::string dump_compact(const Json& value) { return value.dump(-1, ' ', false, kReplace); }
std::string dump_indented(const Json& value, int indent) { return value.dump(indent, ' ', false, kReplace); }

// Counts brackets outside strings in one pass, without recursion or validation. `{"a":["]"]}`
// gives 2, because the bracket in quotes is skipped. Surplus closers can push the depth below
// zero, but the parser rejects such text anyway.
int json_nesting_depth(std::string_view text) {
    int depth = 0;
    int deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            // The character after a backslash is consumed unseen, so an escaped quote does not end
            // the string.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') in_string = true;
        else if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
        else if (c == ']' || c == '}') --depth;
    }
    return deepest;
}

Result<Json> parse_json(std::string_view text, ByteOrderMark mark, int max_depth) {
    if (mark == ByteOrderMark::Refuse && text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        return error("the text begins with a byte-order mark");
    }
    if (json_nesting_depth(text) > max_depth) {
        return error("the document is nested more than " + std::to_string(max_depth) + " levels deep");
    }
    try {
        return Json::parse(text);
    } catch (const Json::exception& failure) {
        return error(failure.what());
    }
}

std::string describe_unexpected(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case Json::value_t::number_float: {
            char buffer[64];
            const double number = value.get<double>();
            auto [end, status] = std::to_chars(buffer, buffer + sizeof buffer, number);
            std::string text(buffer, end);
            // to_chars writes the shortest form, so 5.0 comes out as `5`; the suffix keeps it
            // distinct from an integer. Text with an exponent, and infinity or NaN, is left as it
            // is.
            if (std::isfinite(number) && text.find_first_of(".eE") == std::string::npos) text += ".0";
            return "floating point `" + text + "`";
        }
        case Json::value_t::string: return "string " + dump_compact(value);
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        case Json::value_t::binary:
        case Json::value_t::discarded: return "value";
    }
    return "value";
}

std::string invalid_type(const Json& found, std::string_view expected) {
    return "invalid type: " + describe_unexpected(found) + ", expected " + std::string(expected);
}

}  // namespace base
