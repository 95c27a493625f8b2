/*
 * Checks the parser and the response writer on literal heads, with no socket involved. One
 * well-formed head covers splitting, trimming and lookup together, while each refused head breaks
 * a single rule of the grammar.
 */
#include "base/net/http_message.hpp"

#include <gtest/gtest.h>

namespace base::net {
namespace {

TEST(RequestHead, SplitsTheRequestLineAndFields) {
    const auto head = parse_request_head(
        "GET /a%20b?x=1 HTTP/1.1\r\nHost: 127.0.0.1:9\r\nRANGE:\t bytes=0- \r\nX-Twice: 1\r\nx-twice: 1\r\n\r\n");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->method, "GET");
    EXPECT_EQ(head->target, "/a%20b?x=1");
    EXPECT_EQ(head->version, "HTTP/1.1");
    // Lookups use lower-case names although the head spells them "Host" and "RANGE".
    EXPECT_EQ(head->field("host"), "127.0.0.1:9");
    EXPECT_EQ(head->field("range"), "bytes=0-");
    // Both lines carry the value "1" and differ in the case of their names, yet they still count
    // as a repeat.
    EXPECT_EQ(head->field("x-twice"), std::string(kRepeatedField));
    EXPECT_EQ(head->field("origin"), std::nullopt);
}

TEST(RequestHead, RefusesHeadsOfAnotherShape) {
    const char* const heads[] = {
        "GET /\r\n\r\n",                           // two words
        "GET  / HTTP/1.1\r\n\r\n",                 // two spaces
        "GET / HTTP/1.1 extra\r\n\r\n",            // four words
        "GET / HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n",  // no colon
        "GET / HTTP/1.1\r\n: value\r\n\r\n",       // no name
        "GET / HTTP/1.1\r\nHost : x\r\n\r\n",      // white space before the colon
    };
    for (const char* head : heads) {
        // Names the head in a failure's message, since all of them share one expectation.
        SCOPED_TRACE(head);
        EXPECT_FALSE(parse_request_head(head));
    }
}

TEST(ResponseHead, WritesTheStatusLineAndFieldsInOrder) {
    EXPECT_EQ(response_head(200, "Response", {{"Content-Type", "application/json"}, {"Content-Length", "2"}}),
              "HTTP/1.1 200 Response\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n");
}

}  // namespace
}  // namespace base::net
