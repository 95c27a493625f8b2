/*
 * Turns the page's card JSON, offered drag types, dropped text and opened URLs into decisions that
 * need no window. Card JSON goes through parse_cards into CardBoard, and card_at later searches
 * that list in the page's order. A URL is split into views, its last path component is decoded,
 * and only then is the job id checked. Malformed cards and URLs give empty or default values
 * instead of errors.
 */
#include "bridges/final_cut/transfer_rules.hpp"

#include "base/json.hpp"
#include "bridges/final_cut/page_events.hpp"

namespace final_cut {

namespace {

// A missing or non-numeric member reads as 0, so {"x": "10"} places the card at x 0, and a card
// without a width contains no point.
double number_member(const base::Json& card, const char* name) {
    const auto found = card.find(name);
    return found != card.end() && found->is_number() ? found->get<double>() : 0.0;
}

std::string text_member(const base::Json& card, const char* name) {
    const auto found = card.find(name);
    return found != card.end() && found->is_string() ? found->get<std::string>() : std::string();
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" without two hex digits behind it is kept as it stands: "%4" and "%zz" pass through
        // unchanged, while "%41" becomes "A".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Runs on the decoded id, so an escaped slash or dot is refused like a plain one.
bool is_job_id(std::string_view id) {
    if (id.size() < 8 || id.size() > 80) return false;
    for (char c : id) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed) return false;
    }
    return true;
}

// The parts are views into the URL given to split_url and are valid only while that text lives.
struct UrlParts {
    std::string_view scheme;
    std::string_view host;
    std::string_view path;
};

// Scheme, host (without user and port) and path of a hierarchical URL; none for other text.
std::optional<UrlParts> split_url(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    UrlParts parts;
    parts.scheme = url.substr(0, colon);
    std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return std::nullopt;
    rest.remove_prefix(2);
    const auto authority_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authority_end);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // A bracketed IPv6 address has colons of its own, so text with "]" is not cut at the last one.
    if (const auto port = authority.rfind(':'); port != std::string_view::npos && authority.find(']') == std::string_view::npos) {
        authority = authority.substr(0, port);
    }
    parts.host = authority;
    if (authority_end != std::string_view::npos && rest[authority_end] == '/') {
        std::string_view path = rest.substr(authority_end);
        parts.path = path.substr(0, path.find_first_of("?#"));
    }
    return parts;
}

// As the platform's URLs name it: trailing slashes do not count.
std::string last_path_component(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return "/";
    const auto slash = path.rfind('/');
    // Decoding after the split keeps an escaped slash inside its component instead of starting a
    // new one.
    return percent_decoded(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::vector<Card> parse_cards(std::string_view json) {
    std::vector<Card> cards;
    auto parsed = base::parse_json(json);
    if (!parsed || !parsed->is_array()) return cards;
    for (const base::Json& item : *parsed) {
        if (!item.is_object()) continue;
        cards.push_back(Card{number_member(item, "x"), number_member(item, "y"), number_member(item, "width"),
                             number_member(item, "height"), text_member(item, "xml"), text_member(item, "title"),
                             text_member(item, "sourcePath")});
    }
    return cards;
}

// The result points into `cards` and dangles once that vector is replaced, so a caller that needs
// the card for longer must copy it.
const Card* card_at(const std::vector<Card>& cards, double x, double y) {
    for (const Card& card : cards) {
        if (card.contains(x, y)) return &card;
    }
    return nullptr;
}

std::optional<std::string> preferred_drop_type(const std::vector<std::string>& offered) {
    // The outer loop runs over our own types, so their order decides and not the order in which
    // the drag lists them.
    for (const char* type : kDropTypes) {
        for (const std::string& candidate : offered) {
            if (candidate == type) return candidate;
        }
    }
    return std::nullopt;
}

std::size_t utf16_length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length; 0 marks a continuation byte or an
        // invalid lead.
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        bool whole = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        }
        // Only one byte is skipped, so a valid character right behind a broken sequence is still
        // recognised. A cut-off "\xE2\x82" counts as 2.
        if (!whole) {
            units += 1;
            i += 1;
            continue;
        }
        // Four-byte sequences encode code points above U+FFFF, which take a surrogate pair in
        // UTF-16.
        units += length == 4 ? 2 : 1;
        i += length;
    }
    return units;
}

bool drop_taken(const std::optional<std::string>& text) { return text.has_value() && utf16_length(*text) <= kLongestDrop; }

std::optional<UrlEvent> url_event(std::string_view url) {
    const auto parts = split_url(url);
    if (!parts || parts->scheme != "orvane") return std::nullopt;
    if (parts->host == "premiere-pairing") return UrlEvent{kFolderPairingEvent, std::string(url)};
    if (parts->host != "premiere") return std::nullopt;
    std::string id = last_path_component(parts->path);
    if (!is_job_id(id)) return std::nullopt;
    return UrlEvent{"premiere-open", std::move(id)};
}

void CardBoard::replace(std::string_view json) {
    cards_ = parse_cards(json);
    // Called after the new list is in place, because the view's listener looks up the pointer in
    // cards(). Unreadable text also empties the board and notifies.
    if (listener_) listener_();
}

}  // namespace final_cut
