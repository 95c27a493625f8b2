/*
 * Exercises the Lua quoting, the sort key, the folder listing and the whole-file replacement, the
 * last two against real files in a temporary folder. The two text and value functions run through
 * tables of cases. Most listing checks compare compact dumps, so they fix the order of an object's
 * members as well as the values. Where the newest-first order decides which files are read, the
 * tests set write times themselves instead of relying on how fast the files were created.
 */
#include "bridges/resolve/resolve_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "bridges/resolve/resolve_test_support.hpp"

namespace resolve {
namespace {

using namespace test_support;

TEST(LuaQuote, EscapesBackslashFirstThenQuoteLineFeedAndCarriageReturn) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    // The last case gives explicit lengths, 11 bytes in and 13 with the two quotes, because a
    // string built from a plain literal would stop at the NUL and the bytes after it would go
    // untested.
    const Case cases[] = {
        {"", R"("")"},
        {"plain é ]] [[", R"("plain é ]] [[")"},
        {R"(a\b)", R"("a\\b")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        // A quote already behind a backslash: the backslash is doubled before the quote is
        // escaped, or the literal would end early.
        {R"(\")", R"("\\\"")"},
        {"one\ntwo", R"("one\ntwo")"},
        {"one\r\ntwo", R"("one\r\ntwo")"},
        {"\\n", R"("\\n")"},
        {std::string("tab\tnul\0end", 11), std::string("\"tab\tnul\0end\"", 13)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(lua_quote(c.text), c.quoted);
    }
}

TEST(SortKey, TakesUpdatedAtElseCheckedAtAsAPlainWholeNumber) {
    struct Case {
        const char* json;
        std::uint64_t key;
    };
    // The two long numbers sit on either side of the 64-bit limit: 18446744073709551615 is the
    // largest value the key can hold and is kept, while one more no longer fits and gives 0. The
    // array case shows that an updatedAt inside a nested object is not looked for.
    const Case cases[] = {
        {R"({"updatedAt":200})", 200},
        {R"({"checkedAt":150})", 150},
        {R"({"updatedAt":100,"checkedAt":900})", 100},
        {R"({"updatedAt":null,"checkedAt":900})", 0},  // present updatedAt decides, whatever it is
        {R"({"updatedAt":"300"})", 0},
        {R"({"updatedAt":-5})", 0},
        {R"({"updatedAt":2.5})", 0},
        {R"({"updatedAt":2.0})", 0},
        {R"({"updatedAt":1e3})", 0},
        {R"({"updatedAt":18446744073709551615})", 18446744073709551615ULL},
        {R"({"updatedAt":18446744073709551616})", 0},
        {R"({"jobId":"x"})", 0},
        {R"([{"updatedAt":5}])", 0},
        {"7", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(sort_key(base::Json::parse(c.json)), c.key);
    }
}

// Turns each value into text and keeps the order given, so one comparison covers which files were
// listed, their order and the order of their members.
std::vector<std::string> dumped(const std::vector<base::Json>& values) {
    std::vector<std::string> texts;
    for (const base::Json& value : values) texts.push_back(base::dump_compact(value));
    return texts;
}

// The keys come out as 0 for d, e and f, 100 for b, 150 for c and g, and 200 for a, so the
// expected order is three unkeyed records, b, the pair, then a.
TEST(ListBridgeFolder, SortsByKeyAndKeepsTheListingOrderOfEqualKeys) {
    TempFolder folder;
    write_file(folder / "a.event.json", R"({"updatedAt":200,"message":"b"})");
    write_file(folder / "b.event.json", R"({"updatedAt":100})");
    write_file(folder / "c.event.json", R"({"checkedAt":150})");
    write_file(folder / "d.event.json", R"({"updatedAt":"300"})");
    write_file(folder / "e.event.json", R"({"updatedAt":-5})");
    write_file(folder / "f.event.json", R"({"updatedAt":2.5})");
    write_file(folder / "g.event.json", R"({"updatedAt":150})");

    // Records without a key come first in the folder's own listing order, and so do the
    // two records with key 150.
    std::vector<std::string> unkeyed;
    std::vector<std::string> at_150;
    // The order in which a folder yields its entries is unspecified, so it can't be written down
    // here. The test walks the unchanged folder itself and takes the order of equal keys from that
    // walk.
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename();
        if (name == "d.event.json" || name == "e.event.json" || name == "f.event.json") unkeyed.push_back(read_file(entry.path()));
        if (name == "c.event.json" || name == "g.event.json") at_150.push_back(read_file(entry.path()));
    }
    std::vector<std::string> expected = unkeyed;
    expected.push_back(R"({"updatedAt":100})");
    expected.insert(expected.end(), at_150.begin(), at_150.end());
    // The file holds updatedAt before message; the expected text has them swapped because listed
    // members are in ascending key order.
    expected.push_back(R"({"message":"b","updatedAt":200})");
    EXPECT_EQ(dumped(list_bridge_folder(folder.path()).events), expected);
}

TEST(ListBridgeFolder, ListsAnyJsonWithSortedMembersAndSkipsWhatIsNotAPlainReadableJsonFile) {
    TempFolder folder;
    const fs::path elsewhere = folder / "elsewhere.json";
    write_file(elsewhere, R"({"jobId":"linked"})");
    write_file(folder / "array.source.json", R"([3,{"b":1,"a":2}])");
    // A name that is nothing but the suffix still counts as a match, and a bare null is a JSON
    // value like any other, so this file is listed.
    write_file(folder / ".source.json", "null");
    write_file(folder / "nested.source.json",
               R"({"protocol":1,"kind":"source","jobId":"j","source":{"projectId":"p","projectName":"n","clipId":"c","name":"x","mediaPath":"/m"}})");
    // The suffix is matched by case: the content is valid JSON, so only the upper-case name keeps
    // this file out.
    write_file(folder / "upper.SOURCE.JSON", "1");
    write_file(folder / "broken.source.json", R"({"protocol":1,"kind":"sou)");
    // The byte E9 stands alone here, which is not valid UTF-8. The next two files are left out as
    // well: one begins with a byte order mark, the other nests arrays 300 deep.
    write_file(folder / "latin1.source.json", "\"caf\xe9\"");
    write_file(folder / "bom.source.json", "\xEF\xBB\xBF{}");
    write_file(folder / "deep.source.json", std::string(300, '[') + std::string(300, ']'));
    // With its two quotes this file is exactly 2,000,000 bytes and is still read. The next one
    // adds a trailing space, which JSON allows, so its size of 2,000,001 bytes is the only reason
    // it is left out.
    write_file(folder / "largest.source.json", "\"" + std::string(kExchangeFileLimit - 2, 'a') + "\"");
    write_file(folder / "too-large.source.json", "\"" + std::string(kExchangeFileLimit - 2, 'a') + "\" ");
    fs::create_directory(folder / "folder.source.json");
    // The target holds valid JSON and its own name lacks the suffix, so a record with "linked"
    // could reach the list only through the link.
    fs::create_symlink(elsewhere, folder / "link.source.json");
    // Opening a FIFO for reading normally blocks until a writer appears, so a listing that opened
    // it like a plain file would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo((folder / "fifo.source.json").c_str(), 0600), 0);

    std::vector<std::string> texts = dumped(list_bridge_folder(folder.path()).requests);
    // None of these values has a usable key, so they all sort as 0 and stay in the folder's
    // unspecified order; sorting the texts makes the comparison stable.
    std::sort(texts.begin(), texts.end());
    const std::vector<std::string> expected = {
        "\"" + std::string(kExchangeFileLimit - 2, 'a') + "\"",
        "[3,{\"a\":2,\"b\":1}]",
        "null",
        R"({"jobId":"j","kind":"source","protocol":1,"source":{"clipId":"c","mediaPath":"/m","name":"x","projectId":"p","projectName":"n"}})",
    };
    EXPECT_EQ(texts, expected);
}

TEST(ListBridgeFolder, AFolderThatCannotBeListedGivesNothing) {
    TempFolder folder;
    write_file(folder / "file", "x");
    // One path does not exist and the other is a regular file; both must give empty lists rather
    // than an exception.
    for (const fs::path& listed : {folder / "missing", folder / "file"}) {
        const BridgeListing listing = list_bridge_folder(listed);
        EXPECT_TRUE(listing.requests.empty() && listing.receipts.empty() && listing.events.empty());
    }
}

TEST(ListBridgeFolder, ReadsNoMoreThanTheByteAllowanceAndStillListsTheSmallFilesBesideAFlood) {
    TempFolder folder;
    // 4,000,000 * 3 / 8 is 1,500,000 bytes. Two requests use 3,000,000 and the 1,000,000 left is
    // too little for a third, so four of the six are passed over. Whichever two are read, the
    // counts are the same, so no write times are set.
    constexpr std::size_t kLarge = kMaxListedBytes * 3 / 8;  // two fit, the third does not
    for (int i = 0; i < 6; ++i) {
        const std::string job = "1700000000-10000" + std::to_string(i);
        write_file(folder / (job + ".source.json"), padded_request(job, kLarge));
    }
    write_file(folder / "job-0001.receipt.json", R"({"jobId":"job-0001","state":"complete","updatedAt":9})");
    write_file(folder / "resolve.event.json", R"({"kind":"connection","updatedAt":7})");
    // Files already larger than one file's limit neither count nor stop the listing.
    write_file(folder / "huge-0001.event.json", std::string(kExchangeFileLimit + 1, ' ') + "{}");

    const BridgeListing listing = list_bridge_folder(folder.path());
    EXPECT_EQ(listing.requests.size(), 2u);
    EXPECT_EQ(listing.requests_passed_over, 4u);
    EXPECT_EQ(dumped(listing.receipts), std::vector<std::string>{R"({"jobId":"job-0001","state":"complete","updatedAt":9})"});
    EXPECT_EQ(dumped(listing.events), std::vector<std::string>{R"({"kind":"connection","updatedAt":7})"});
}

// The time a file was last written, `seconds` after an old fixed moment.
void written_at(const fs::path& file, long seconds) {
    // The first entry is the access time and the second the modification time. A failed assertion
    // below leaves only this helper, so the calling test would carry on.
    const timespec times[2] = {{1'600'000'000 + seconds, 0}, {1'600'000'000 + seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

TEST(ListBridgeFolder, ReadsNoMoreThanTheEntryAllowanceNewestFirstAndCountsTheRequestsPassedOver) {
    TempFolder folder;
    // 5,050 files here and one more below make 5,051, of which 5,000 are read and 51 passed over.
    // Each is tiny, so the entry bound is reached long before the byte bound.
    for (std::size_t i = 0; i < kMaxListedEntries + 50; ++i) {
        const fs::path file = folder / ("1700000000-" + std::to_string(100000 + i) + ".source.json");
        write_file(file, "1");
        written_at(file, static_cast<long>(i));
    }
    const fs::path newest = folder / "1700000001-000001.source.json";
    write_file(newest, R"({"jobId":"1700000001-000001"})");
    // Far later than the last loop file, which is at 5,049 seconds, so this request must be among
    // those read wherever the folder happens to yield it.
    written_at(newest, 1'000'000);
    const BridgeListing listing = list_bridge_folder(folder.path());
    EXPECT_EQ(listing.requests.size(), kMaxListedEntries);
    EXPECT_EQ(listing.requests_passed_over, 51u);
    EXPECT_NE(std::find(listing.requests.begin(), listing.requests.end(), base::Json{{"jobId", "1700000001-000001"}}),
              listing.requests.end());
}

// Receipts, events and stories of a thousand round trips, and whatever else lies in the
// folder, neither hide a new clip request nor count against the listing's allowance.
TEST(ListBridgeFolder, ANewClipRequestIsListedBesideThousandsOfUnrelatedEntries) {
    TempFolder folder;
    // 6,000 entries exceed kMaxListedEntries, yet none ends in a suffix the listing looks for. A
    // name such as story-1.json ends in .json only, which is not enough.
    for (int i = 0; i < 6000; ++i) {
        const std::string name = i % 3 == 0 ? "story-" + std::to_string(i) + ".xml"
                                 : i % 3 == 1 ? "story-" + std::to_string(i) + ".json"
                                              : "notes-" + std::to_string(i) + ".txt";
        write_file(folder / name, "{}");
    }
    write_file(folder / "1700000000-123456.source.json", R"({"jobId":"1700000000-123456","kind":"source"})");
    const BridgeListing listing = list_bridge_folder(folder.path());
    EXPECT_EQ(dumped(listing.requests), std::vector<std::string>{R"({"jobId":"1700000000-123456","kind":"source"})"});
    EXPECT_EQ(listing.requests_passed_over, 0u);
}

TEST(ListBridgeFolder, WhenTheBytesRunOutTheNewestRequestIsStillRead) {
    TempFolder folder;
    constexpr std::size_t kLarge = kMaxListedBytes * 3 / 8;
    for (int i = 0; i < 6; ++i) {
        const std::string job = "1700000000-10000" + std::to_string(i);
        write_file(folder / (job + ".source.json"), padded_request(job, kLarge));
        // Later files are newer, so the small request written at 100 is read first, then jobs 5
        // and 4. Under 1,000,000 bytes then remain and jobs 3 to 0 are passed over, which gives
        // three read and four counted.
        written_at(folder / (job + ".source.json"), i);
    }
    write_file(folder / "1700000009-999999.source.json", R"({"jobId":"1700000009-999999"})");
    written_at(folder / "1700000009-999999.source.json", 100);
    const BridgeListing listing = list_bridge_folder(folder.path());
    ASSERT_EQ(listing.requests.size(), 3u);
    EXPECT_EQ(listing.requests_passed_over, 4u);
    EXPECT_NE(std::find(listing.requests.begin(), listing.requests.end(), base::Json{{"jobId", "1700000009-999999"}}),
              listing.requests.end());
}

TEST(Atomic, ReplacesALinkAtTheTargetInsteadOfWritingThroughIt) {
    TempFolder folder;
    write_file(folder / "outside.lua", "kept");
    fs::create_symlink(folder / "outside.lua", folder / "current-story.lua");
    ASSERT_TRUE(atomic(folder / "current-story.lua", "return {}\n"));
    EXPECT_FALSE(fs::is_symlink(folder / "current-story.lua"));
    EXPECT_EQ(read_file(folder / "current-story.lua"), "return {}\n");
    EXPECT_EQ(read_file(folder / "outside.lua"), "kept");
    // Only outside.lua and current-story.lua may remain, so a temporary file left behind by the
    // replacement would fail here.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}

TEST(Atomic, GivesTheFilesToThisUserAloneWhateverTheFileCreationMask) {
    TempFolder folder;
    // Under mask 022 a file created with the usual 0666 would end up 0644, so the 0600 expected
    // below has to come from atomic itself. The mask belongs to the whole process, so it is put
    // back before the first assertion that could leave the test early.
    const mode_t previous = ::umask(022);
    const auto written = atomic(folder / "config.ov", "return {}\n");
    ::umask(previous);
    ASSERT_TRUE(written);
    struct stat status {};
    ASSERT_EQ(::stat((folder / "config.ov").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(Atomic, FailsWithTheSystemTextWhenTheFolderIsMissing) {
    TempFolder folder;
    const auto written = atomic(folder / "missing" / "config.ov", "x");
    ASSERT_FALSE(written);
    // atomic does not create missing parent folders; the failure carries the system's text with
    // the error number, here 2 for a missing path.
    EXPECT_EQ(written.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace resolve
