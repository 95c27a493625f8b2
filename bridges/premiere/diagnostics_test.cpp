/*
 * Writes a heartbeat and a record into a temporary tree, runs the report with a fixed clock and
 * checks the file it leaves. The first test fills the inputs with private details and expects none
 * of them back; the second removes or damages the inputs and expects a report all the same.
 */
#include "bridges/premiere/diagnostics.hpp"

#include <gtest/gtest.h>

#include "bridges/premiere/premiere_test_support.hpp"

namespace premiere {
namespace {

TEST(PremiereDiagnostics, HoldNoPathsCredentialsOrNamesWhateverThePanelWrote) {
    PremiereFixture fixture;
    // The name is part of the folder's path, so a leaked location would be caught by the search
    // for "Jane".
    const fs::path exchange = fixture.temp / "Users-Jane" / "OrvaneExchange";
    fs::create_directories(exchange);
    const std::string credential(64, 'e');
    write_file(fixture.record_path(), base::dump_compact(to_json(AutoPair{exchange.string(), credential, "0.1.10"})));
    // A heartbeat full of what must not leave the machine, beside the two versions.
    write_file(exchange / "panel.json", Json{{"protocol", 1},
                                             {"credential", credential},
                                             {"panelVersion", 7},
                                             {"premiereVersion", "25.1.0"},
                                             {"projectPath", "/Users/jane/Secret Interview.prproj"},
                                             {"projectName", "Secret Interview"},
                                             {"mediaPath", "/Volumes/Media/Jane Doe.mov"},
                                             {"lastError", "EACCES: /Users/jane/private"}}
                                            .dump());
    // A job file beside the heartbeat, to show that the report takes nothing from its neighbours.
    write_file(exchange / "Ab-12345.source.json", R"({"jobId":"Ab-12345","source":{"name":"Jane Doe.mov"}})");

    auto path = diagnostics(fixture.app, 3, fixture.clock);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, exchange / "diagnostics.json");
    const std::string text = read_file(*path);
    // The whole text is compared, so an added member or another key order fails. The panel version
    // is the number 7 here, which shows that values are copied without becoming text.
    EXPECT_EQ(text, R"({"appVersion":"0.1.10","architecture":")" + std::string(build_architecture()) +
                        R"(","generatedAt":)" + std::to_string(fixture.time) +
                        R"(,"note":"No keys, exchange locations, transcripts, source paths, project names or raw errors )"
                        R"(included.","otherUserConnectionsClosed":3,"panelVersion":7,"platform":"linux","premiereVersion":"25.1.0","protocol":1,)"
                        R"("transport":"automatic-folder"})");
    // Still guards the report if the expected text above is changed to admit a new member.
    for (const std::string& secret : {credential, exchange.string(), std::string("Jane"), std::string("Secret"),
                                      std::string("/Users"), std::string("EACCES")}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
}

TEST(PremiereDiagnostics, WithoutAPanelHeartbeatOrWithADamagedRecord) {
    PremiereFixture fixture;
    // The record does not parse, so the lookup falls back to the default folder and the transport
    // becomes "manual-folder".
    write_file(fixture.record_path(), "{damaged");
    auto path = diagnostics(fixture.app, 0, fixture.clock);
    ASSERT_TRUE(path) << path.error();
    const Json report = Json::parse(read_file(*path));
    // No heartbeat was written to the default folder, so the read fails, yet the report is still
    // made with nulls.
    EXPECT_EQ(report["panelVersion"], nullptr);
    EXPECT_EQ(report["premiereVersion"], nullptr);
    EXPECT_EQ(report["transport"], "manual-folder");
}

}  // namespace
}  // namespace premiere
