/*
 * Exercises the reader of catalogue files against real files in a temporary folder. One test reads
 * a valid two-entry list and checks order and fields; the other feeds in a table of broken
 * documents and looks for a telling fragment of each error. No model is downloaded or hashed, so
 * the addresses and digests need only the right form.
 */
#include "media/models/model_catalogue.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.hpp"

namespace media {
namespace {

using testing_support::TempFolder;
using testing_support::write_file;

// Any 64 lower-case hexadecimal digits would do here, since no file's content is compared with it.
const std::string kDigest = "1fc70f774d38eb169993ac391eea357ef47c88757ef72ee5943879b7e8e2bc69";

// The arguments are pasted in without JSON escaping, so a quote or backslash in one would change
// the document itself. The size is always 4096, which the first test expects back.
std::string entry(const std::string& id, const std::string& file_name, const std::string& digest, const std::string& url) {
    return R"({"id": ")" + id + R"(", "fileName": ")" + file_name + R"(", "size": 4096, "sha256": ")" + digest +
           R"(", "url": ")" + url + R"("})";
}

TEST(ModelCatalogueFile, ReadsEveryEntryInOrder) {
    TempFolder folder;
    // The ids are those of the built-in models but the file names differ, so the values checked
    // below can only have come from this file.
    write_file(folder / "catalogue.json",
               "[" + entry("large-v3-turbo", "tiny.bin", kDigest, "http://127.0.0.1:8123/tiny.bin") + "," +
                   entry("large-v3", "other.bin", kDigest, "https://models.test/other.bin") + "]");
    auto catalogue = read_model_catalogue(folder / "catalogue.json");
    // These two checks are ASSERTs because reading a failed result, or `front()` of an empty list,
    // would be undefined or meaningless.
    ASSERT_TRUE(catalogue) << catalogue.error();
    ASSERT_EQ(catalogue->size(), 2u);
    const WhisperModel& first = catalogue->front();
    EXPECT_EQ(first.id, "large-v3-turbo");
    EXPECT_EQ(first.file_name, "tiny.bin");
    EXPECT_EQ(first.size, 4096u);
    EXPECT_EQ(first.sha256, kDigest);
    EXPECT_EQ(first.download_address, "http://127.0.0.1:8123/tiny.bin");
    EXPECT_EQ(catalogue->back().id, "large-v3");
}

TEST(ModelCatalogueFile, RefusesEntriesThatWouldLeaveTheModelsFolderOrReachCurlAsOptions) {
    struct Case {
        const char* name;
        std::string text;
        std::string error_part;
    };
    const std::string url = "http://127.0.0.1:1/m.bin";
    // The rows made with `entry` break one rule at a time and keep the rest valid, so the expected
    // fragment shows which check refused them. For example, `kDigest.substr(1)` leaves 63 correct
    // digits and fails on length alone.
    const std::vector<Case> cases = {
        {"not a list", R"({"id": "x"})", "expected a sequence"},
        {"missing member", R"([{"id": "x", "fileName": "m.bin", "size": 1, "sha256": ")" + kDigest + R"("}])",
         "missing field `url`"},
        {"size as text", R"([{"id": "x", "fileName": "m.bin", "size": "1", "sha256": ")" + kDigest +
                             R"(", "url": ")" + url + R"("}])",
         "expected u64"},
        {"parent folder", "[" + entry("x", "../m.bin", kDigest, url) + "]", "not a plain file name"},
        {"dot dot", "[" + entry("x", "..", kDigest, url) + "]", "not a plain file name"},
        {"empty file name", "[" + entry("x", "", kDigest, url) + "]", "not a plain file name"},
        {"upper-case digest", "[" + entry("x", "m.bin", "1FC70F774D38EB169993AC391EEA357EF47C88757EF72EE5943879B7E8E2BC69", url) + "]",
         "not 64 lower-case"},
        {"short digest", "[" + entry("x", "m.bin", kDigest.substr(1), url) + "]", "not 64 lower-case"},
        {"option as address", "[" + entry("x", "m.bin", kDigest, "--config=/tmp/evil") + "]", "not an http or https"},
        {"file address", "[" + entry("x", "m.bin", kDigest, "file:///etc/passwd") + "]", "not an http or https"},
        {"empty id", "[" + entry("", "m.bin", kDigest, url) + "]", "empty model id"},
        {"twice", "[" + entry("x", "a.bin", kDigest, url) + "," + entry("x", "b.bin", kDigest, url) + "]", "listed twice"},
        {"not JSON", "[{", ""},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases reuse one path, so each write has to replace the previous document.
        write_file(folder / "catalogue.json", c.text);
        auto catalogue = read_model_catalogue(folder / "catalogue.json");
        // A document accepted by mistake ends the test here, because there would be no error to
        // inspect; a wrong message below lets the remaining cases run.
        ASSERT_FALSE(catalogue);
        EXPECT_NE(catalogue.error().find(c.error_part), std::string::npos) << catalogue.error();
    }
    // A file that does not exist must surface as the operating system's own error text, not as a
    // JSON error.
    auto missing = read_model_catalogue(folder / "absent.json");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace media
