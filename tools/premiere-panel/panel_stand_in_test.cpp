/*
 * Pins down three pieces: the pairing URL built from a folder path, the parsing of a raw HTTP
 * answer, and the clip request file that a panel writes. The URL and clip tests each work in a
 * temporary folder of their own, while the answer test hands byte strings straight to the parser.
 */
#include <gtest/gtest.h>

#include "tools/premiere-panel/folder_panel.hpp"
#include "tools/premiere-panel/http_panel.hpp"
#include "tests/support/temp_folder.hpp"

namespace premiere_panel {
namespace {

TEST(PremierePanelStandIn, ThePairingUrlEncodesEveryByteButTheUnreservedOnes) {
    testing_support::TempFolder temp;
    // The space, the plus and the ü each need encoding; ü is two bytes in UTF-8, hence %C3%BC.
    const auto parent = temp / "My Exchange+1 ü";
    const FolderPairing pairing = start_folder_pairing(parent, "pair-0001", "ab12cd34");
    EXPECT_EQ(pairing.url.rfind("orvane://premiere-pairing?folder=%2F", 0), 0u) << pairing.url;
    // Only the end is compared, because the path of the temporary folder before it is not known
    // here.
    const std::string tail = "%2FMy%20Exchange%2B1%20%C3%BC%2FOrvaneExchange&request=pair-0001";
    EXPECT_EQ(pairing.url.substr(pairing.url.size() - tail.size()), tail);
    EXPECT_EQ(percent_encode("/a b+c/ü~._-"), "%2Fa%20b%2Bc%2F%C3%BC~._-");
    EXPECT_FALSE(read_acknowledgement(pairing)) << "no answer yet";
}

TEST(PremierePanelStandIn, OnlyAnAnswerWhoseBodyHasExactlyItsLengthIsAccepted) {
    const std::string head = "HTTP/1.1 200 Response\r\nContent-Type: application/json\r\nContent-Length: ";
    struct Case {
        const char* name;
        std::string bytes;
        bool accepted;
    };
    // The body {} is two bytes long, so a length of 3 leaves one missing and 1 leaves one over.
    const Case cases[] = {
        {"exact", head + "2\r\n\r\n{}", true},
        {"a byte short", head + "3\r\n\r\n{}", false},
        {"a byte over", head + "1\r\n\r\n{}", false},
        {"no length", "HTTP/1.1 200 Response\r\n\r\n{}", false},
        {"no blank line", head + "2\r\n{}", false},
        {"another version", "HTTP/1.0 200 Response\r\nContent-Length: 2\r\n\r\n{}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_answer(c.bytes).has_value(), c.accepted);
    }
    const auto answer = parse_answer(head + "9\r\n\r\n{\"a\":[1]}");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->fields.front(), (std::pair<std::string, std::string>{"Content-Type", "application/json"}));
    EXPECT_EQ(answer->json, (base::Json{{"a", {1}}}));
}

TEST(PremierePanelStandIn, AClipRequestIsWrittenOncePerJob) {
    testing_support::TempFolder temp;
    FolderPanel panel(temp.path());
    EXPECT_TRUE(panel.request_clip(source_request("Ab-12345", "/media/a.mov")));
    // The second path must be refused and must not replace the first one in the file.
    EXPECT_FALSE(panel.request_clip(source_request("Ab-12345", "/media/b.mov")));
    EXPECT_EQ(base::Json::parse(testing_support::read_file(temp / "Ab-12345.source.json"))["source"]["mediaPath"],
              "/media/a.mov");
}

}  // namespace
}  // namespace premiere_panel
