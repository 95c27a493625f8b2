#pragma once
// What the Final Cut transfer view decides without GTK: the cards the page reported and
// which one lies under a point, which dragged type to read, whether a dropped text is
// taken, and which of the application's own URLs raise an event for the page.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace final_cut {

/** The type written on a drag out, and preferred on a drop. */
inline constexpr const char* kXmlType = "com.apple.finalcutpro.xml.v1-10";
/** The older type, accepted on a drop only. */
inline constexpr const char* kLegacyXmlType = "com.apple.finalcutpro.xml";
/** Both types, in the order every list of them is formed. */
inline constexpr const char* kDropTypes[] = {kXmlType, kLegacyXmlType};

/** The longest dropped text taken, in UTF-16 code units. */
inline constexpr std::size_t kLongestDrop = 8'388'608;

inline constexpr const char* kDropRefused = "Final Cut data is missing or too large.";
inline constexpr const char* kRecordingUnavailable = "Original recording unavailable. Use Locate recording before dragging.";

/** A drag card where the page shows it, in CSS pixels of the viewport (the view's own units). */
struct Card {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    std::string xml;
    std::string title;
    std::string source_path;

    bool contains(double px, double py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

/** The page's card list as JSON text; text that is no list of cards gives none. */
std::vector<Card> parse_cards(std::string_view json);

/** The first card containing the point, so the earlier of two overlapping cards wins. */
const Card* card_at(const std::vector<Card>& cards, double x, double y);

/** The type to read from a drag offering `offered`, or none when it offers neither. */
std::optional<std::string> preferred_drop_type(const std::vector<std::string>& offered);

/** The length of UTF-8 text in UTF-16 code units (an invalid byte counts as one). */
std::size_t utf16_length(std::string_view text);

/** A dropped text is taken when it was read and holds at most `kLongestDrop` code units. */
bool drop_taken(const std::optional<std::string>& text);

/** An event for the page that an opened URL raises. */
struct UrlEvent {
    std::string name;
    std::string payload;
    bool operator==(const UrlEvent&) const = default;
};

/**
 * The event of one of the application's own URLs: `premiere-folder-pairing` with the whole
 * URL for orvane://premiere-pairing, `premiere-open` with the job id (the last path component,
 * 8 to 80 ASCII letters, digits or "-") for orvane://premiere/...; nothing for anything else.
 * Scheme and host are compared exactly.
 */
std::optional<UrlEvent> url_event(std::string_view url);

/**
 * The cards the page reported last, kept on the main thread. The transfer view listens to
 * replacements (to refresh its cursor); the command replaces them.
 */
class CardBoard {
public:
    void replace(std::string_view json);
    const std::vector<Card>& cards() const { return cards_; }
    void on_replaced(std::function<void()> listener) { listener_ = std::move(listener); }

private:
    std::vector<Card> cards_;
    std::function<void()> listener_;
};

}  // namespace final_cut
