/*
 * Checks the transfer rules without GTK, mostly through tables of inputs and expected results. The
 * cases sit on the boundaries: rectangle edges, the exact drop limit, and job ids just inside and
 * outside the allowed length. The card tests feed JSON through parse_cards before the lookup, so
 * they cover parsing and hit testing together.
 */
#include "bridges/final_cut/transfer_rules.hpp"

#include <gtest/gtest.h>

namespace final_cut {
namespace {

// The first card spans x 10 to 210 and y 100 to 150, with the far edges excluded; the second
// overlaps it from x 100 and y 120.
TEST(FinalCutCards, HitTestsFollowTheListOrderAndTheRectangleEdges) {
    const auto cards = parse_cards(R"([
        {"x": 10, "y": 100, "width": 200, "height": 50, "xml": "<a/>", "title": "Version 2 · Cut", "sourcePath": "/a.mov"},
        {"x": 100, "y": 120, "width": 200, "height": 50, "xml": "<b/>", "title": "Version 1 · Cut", "sourcePath": "/b.mov"},
        {"y": 300, "width": 20, "height": 20}
    ])");
    // The third object lacks x and all text members but still counts as a card.
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].title, "Version 2 · Cut");
    EXPECT_EQ(cards[1].source_path, "/b.mov");
    struct Case {
        double x, y;
        const char* xml;  // null: no card
    } cases[] = {
        {10, 100, "<a/>"},   // the top left corner is inside
        {209.5, 149.5, "<a/>"},
        {150, 130, "<a/>"},  // both cards: the first one wins
        {250, 130, "<b/>"},
        {210, 100, nullptr},  // the right and bottom edges are outside
        {50, 150, nullptr},
        {9, 120, nullptr},
        {5, 305, ""},  // a missing x reads as 0
    };
    for (const Case& c : cases) {
        const Card* hit = card_at(cards, c.x, c.y);
        if (c.xml == nullptr) {
            EXPECT_EQ(hit, nullptr) << c.x << "," << c.y;
        } else {
            // Stops the test here on a miss, since the next line dereferences the pointer.
            ASSERT_NE(hit, nullptr) << c.x << "," << c.y;
            EXPECT_EQ(hit->xml, c.xml);
        }
    }
}

// Covers empty text, broken JSON, and valid JSON that is an object or null instead of an array.
TEST(FinalCutCards, TextThatIsNoListGivesNoCards) {
    for (const char* text : {"", "not json", "{\"x\": 1}", "[1, 2", "null"}) {
        EXPECT_TRUE(parse_cards(text).empty()) << text;
    }
    EXPECT_TRUE(card_at(parse_cards("[]"), 0, 0) == nullptr);

    CardBoard board;
    int replaced = 0;
    board.on_replaced([&]() { ++replaced; });
    board.replace(R"([{"x": 0, "y": 0, "width": 5, "height": 5}])");
    EXPECT_EQ(board.cards().size(), 1u);
    // Bad text replaces the earlier card with an empty list and still calls the listener, hence
    // two calls in total.
    board.replace("garbage");
    EXPECT_TRUE(board.cards().empty());
    EXPECT_EQ(replaced, 2);
}

// The first case lists the preferred type last and must still get it. A similar name with another
// version suffix matches neither type, because names are compared whole.
TEST(FinalCutDrops, ThePreferredTypeComesFirstWhateverTheDragOrder) {
    struct Case {
        std::vector<std::string> offered;
        std::optional<std::string> chosen;
    } cases[] = {
        {{"text/plain", kLegacyXmlType, kXmlType}, std::string(kXmlType)},
        {{kLegacyXmlType, "text/plain"}, std::string(kLegacyXmlType)},
        {{"text/uri-list", "text/plain", "com.apple.finalcutpro.xml.v1-9"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(preferred_drop_type(c.offered), c.chosen);
}

TEST(FinalCutDrops, TheLimitCountsUtf16UnitsNotBytes) {
    EXPECT_EQ(utf16_length("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAC"), 5u);  // a é € 🎬
    // 0xFF can never begin a sequence, and 0xC3 lacks the continuation byte it announces.
    EXPECT_EQ(utf16_length("\xFF\xC3"), 2u);  // invalid bytes count one each

    // With kLongestDrop - 2 letters in front, this makes 8,388,606 + 2 = 8,388,608 units, exactly
    // the limit, although the text has 8,388,610 bytes. One more letter puts it over.
    const std::string clapper = "\xF0\x9F\x8E\xAC";  // two units in four bytes
    struct Case {
        std::string text;
        bool taken;
    } cases[] = {
        {std::string(kLongestDrop, 'x'), true},
        {std::string(kLongestDrop + 1, 'x'), false},
        // Longer than the limit in bytes, exactly at it in units.
        {std::string(kLongestDrop - 2, 'x') + clapper, true},
        {std::string(kLongestDrop - 1, 'x') + clapper, false},
        {std::string(), true},
    };
    // A failure prints the size, because the texts themselves run to millions of characters.
    for (const Case& c : cases) EXPECT_EQ(drop_taken(c.text), c.taken) << c.text.size();
    // Text that could not be read is refused, unlike the empty text in the table, which is taken.
    EXPECT_FALSE(drop_taken(std::nullopt));
}

// The refused URLs each break one rule: an id of 7 or 81 characters, a character outside the set,
// an id that is not the last path component or sits in the query, different case in scheme or
// host, a foreign scheme, or no "//" after the colon. Pairing URLs must come back whole, with
// their escapes untouched.
TEST(FinalCutUrls, OwnUrlsRaiseTheirEventsAndEverythingElseNothing) {
    const std::string id80(80, 'a');
    const std::string id81(81, 'a');
    struct Case {
        std::string url;
        std::optional<UrlEvent> event;
    } cases[] = {
        {"orvane://premiere/ABCDEFGH", UrlEvent{"premiere-open", "ABCDEFGH"}},
        {"orvane://premiere/" + id80, UrlEvent{"premiere-open", id80}},
        {"orvane://premiere/job-2024-x", UrlEvent{"premiere-open", "job-2024-x"}},
        {"orvane://premiere/any/path/ABCDEFGH", UrlEvent{"premiere-open", "ABCDEFGH"}},
        {"orvane://premiere/ABCDEFGH?folder=/tmp#top", UrlEvent{"premiere-open", "ABCDEFGH"}},
        {"orvane://premiere/ABCDEFGH/", UrlEvent{"premiere-open", "ABCDEFGH"}},
        {"orvane://premiere/ABCDEFG", std::nullopt},
        {"orvane://premiere/" + id81, std::nullopt},
        {"orvane://premiere/ABCD_EFGH", std::nullopt},
        {"orvane://premiere/ABCD.EFGH", std::nullopt},
        {"orvane://premiere/ABCDEFGH/x", std::nullopt},  // only the last component counts
        {"orvane://premiere", std::nullopt},
        {"orvane://premiere?ABCDEFGH", std::nullopt},
        {"orvane://Premiere/ABCDEFGH", std::nullopt},
        {"Orvane://premiere/ABCDEFGH", std::nullopt},
        {"https://premiere/ABCDEFGH", std::nullopt},
        {"orvane:premiere/ABCDEFGH", std::nullopt},
        {"not a url", std::nullopt},
        {"", std::nullopt},
        {"orvane://premiere-pairing", UrlEvent{"premiere-folder-pairing", "orvane://premiere-pairing"}},
        {"orvane://premiere-pairing?folder=%2Ftmp%2Fx&request=abc",
         UrlEvent{"premiere-folder-pairing", "orvane://premiere-pairing?folder=%2Ftmp%2Fx&request=abc"}},
        {"orvane://Premiere-Pairing?folder=x", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto event = url_event(c.url);
        EXPECT_EQ(event, c.event) << c.url;
    }
}

}  // namespace
}  // namespace final_cut
