/*
 * Puts object members into one fixed order and compares values strictly by kind. Parsing goes
 * through nlohmann's map-based tree, which sorts members as they arrive, and from_tree then moves
 * the result into the insertion-ordered Json type. Values that are already Json are sorted through
 * members_in_order, which both sorted_members and exactly_equal use. Integers may be stored as
 * signed or unsigned, so integers_equal compares them by value and not by stored type.
 */
#include "base/json_exact.hpp"

#include <algorithm>
#include <set>
#include <vector>

namespace base {

namespace {

// nlohmann's own map-based type keeps object members sorted (std::less on std::string
// compares bytes as unsigned) and inserts in logarithmic time.
using SortedTree = nlohmann::json;
using Members = Json::object_t::Container;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Recurses once per nesting level; the depth check in parse_json_sorted bounds that. Strings are
// moved out, so the tree is spent afterwards.
Json from_tree(SortedTree&& tree) {
    switch (tree.type()) {
        case SortedTree::value_t::object: {
            Json object = Json::object();
            // ordered_json keeps its members in a vector and searches it on each keyed insert.
            // Appending to the underlying vector skips that search, which would make large objects
            // quadratic, and is correct only because the keys are known to be unique.
            auto& members = static_cast<Members&>(object.get_ref<Json::object_t&>());
            members.reserve(tree.size());
            // Already in ascending order and without repeats, so appending keeps the order.
            for (auto& [key, member] : tree.get_ref<SortedTree::object_t&>()) {
                members.emplace_back(key, from_tree(std::move(member)));
            }
            return object;
        }
        case SortedTree::value_t::array: {
            Json array = Json::array();
            auto& items = array.get_ref<Json::array_t&>();
            items.reserve(tree.size());
            for (auto& item : tree.get_ref<SortedTree::array_t&>()) items.push_back(from_tree(std::move(item)));
            return array;
        }
        case SortedTree::value_t::string: return Json(std::move(tree.get_ref<std::string&>()));
        case SortedTree::value_t::boolean: return Json(tree.get<bool>());
        case SortedTree::value_t::number_integer: return Json(tree.get<std::int64_t>());
        case SortedTree::value_t::number_unsigned: return Json(tree.get<std::uint64_t>());
        case SortedTree::value_t::number_float: return Json(tree.get<double>());
        case SortedTree::value_t::null:
        case SortedTree::value_t::binary:
        case SortedTree::value_t::discarded: break;
    }
    return Json(nullptr);
}

// The members of an object in ascending key order, without copying them.
std::vector<const Members::value_type*> members_in_order(const Json& object) {
    // The result points into `object`, which must stay alive and unchanged while it is used.
    const auto& members = object.get_ref<const Json::object_t&>();
    std::vector<const Members::value_type*> ordered;
    ordered.reserve(members.size());
    for (const auto& member : members) ordered.push_back(&member);
    std::sort(ordered.begin(), ordered.end(), [](const auto* left, const auto* right) { return left->first < right->first; });
    return ordered;
}

bool is_integral(const Json& value) { return value.is_number_integer(); }

bool integers_equal(const Json& left, const Json& right) {
    const bool left_negative = left.is_number_unsigned() ? false : left.get<std::int64_t>() < 0;
    const bool right_negative = right.is_number_unsigned() ? false : right.get<std::int64_t>() < 0;
    // Signs are compared first because -1 and 18446744073709551615 share the same 64 bits and
    // would match after a cast. With equal signs, one common type holds both values.
    if (left_negative != right_negative) return false;
    if (left_negative) return left.get<std::int64_t>() == right.get<std::int64_t>();
    return left.get<std::uint64_t>() == right.get<std::uint64_t>();
}

}  // namespace

Result<Json> parse_json_sorted(std::string_view text, RepeatedMembers repeats, int max_depth) {
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        return error("the text begins with a byte-order mark");
    }
    if (json_nesting_depth(text) > max_depth) {
        return error("the document is nested more than " + std::to_string(max_depth) + " levels deep");
    }
    try {
        if (repeats == RepeatedMembers::Allow) return from_tree(SortedTree::parse(text));
        // The keys seen so far in each object that is still open.
        std::vector<std::set<std::string>> open_objects;
        bool repeated = false;
        SortedTree tree = SortedTree::parse(text, [&](int, SortedTree::parse_event_t event, SortedTree& parsed) {
            // For `{"a":{"a":1},"a":2}` the inner object gets its own set, so its key is no
            // repeat; when it closes, the outer set is on top again and the second outer `a` fails
            // to insert.
            if (event == SortedTree::parse_event_t::object_start) open_objects.emplace_back();
            else if (event == SortedTree::parse_event_t::object_end) open_objects.pop_back();
            else if (event == SortedTree::parse_event_t::key && !open_objects.back().insert(parsed.get<std::string>()).second) {
                repeated = true;
            }
            // Keeps every value and lets the parse run on, so text that is also malformed reports
            // the parser's error rather than the repeat.
            return true;
        });
        if (repeated) return error("an object names one member twice");
        return from_tree(std::move(tree));
    } catch (const SortedTree::exception& failure) {
        return error(failure.what());
    }
}

Json sorted_members(const Json& value) {
    if (value.is_array()) {
        Json array = Json::array();
        auto& items = array.get_ref<Json::array_t&>();
        items.reserve(value.size());
        for (const Json& item : value) items.push_back(sorted_members(item));
        return array;
    }
    if (!value.is_object()) return value;
    Json object = Json::object();
    auto& members = static_cast<Members&>(object.get_ref<Json::object_t&>());
    members.reserve(value.size());
    for (const auto* member : members_in_order(value)) members.emplace_back(member->first, sorted_members(member->second));
    return object;
}

std::string dump_sorted_compact(const Json& value) { return dump_compact(sorted_members(value)); }

bool exactly_equal(const Json& left, const Json& right) {
    if (is_integral(left) || is_integral(right)) {
        // Decided before the types are compared: an unsigned 1 and a signed 1 differ in type but
        // are equal, while 1 and 1.0 are not.
        return is_integral(left) && is_integral(right) && integers_equal(left, right);
    }
    if (left.type() != right.type()) return false;
    switch (left.type()) {
        case Json::value_t::object: {
            if (left.size() != right.size()) return false;
            const auto left_members = members_in_order(left);
            const auto right_members = members_in_order(right);
            // Both lists are sorted and equally long, so the same index must hold the same key.
            for (std::size_t i = 0; i < left_members.size(); ++i) {
                if (left_members[i]->first != right_members[i]->first) return false;
                if (!exactly_equal(left_members[i]->second, right_members[i]->second)) return false;
            }
            return true;
        }
        case Json::value_t::array: {
            if (left.size() != right.size()) return false;
            for (std::size_t i = 0; i < left.size(); ++i) {
                if (!exactly_equal(left[i], right[i])) return false;
            }
            return true;
        }
        default: return left == right;
    }
}

const Json* find_member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    // The pointer refers into `object` and lasts only as long as that member does.
    return found == object.end() ? nullptr : &*found;
}

bool is_integer(const Json& value, std::int64_t expected) {
    return is_integral(value) && integers_equal(value, Json(expected));
}

bool is_non_negative_integer(const Json& value) {
    // A non-negative value can also be stored as signed, for example one built from an
    // std::int64_t, so the unsigned type alone does not decide.
    return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

}  // namespace base
