#include "media/render/converter_run.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace media {
namespace {

// The converter stands in as a shell, so each case says exactly what it prints and how it ends.
TEST(ConverterRun, TellsHowTheRunEndedAndKeepsTheEndOfWhatItSaidOnStandardError) {
    struct Case {
        const char* name;
        const char* program;
        const char* script;
        RunEnd::Kind kind;
        std::string error_ending;  // what the kept standard error ends with
    };
    const Case cases[] = {
        {"a run that succeeds", "/bin/sh", "echo frame=3; echo working >&2", RunEnd::Kind::Finished, "working\n"},
        {"a run that fails keeps its reason", "/bin/sh", "echo 'No such file or directory' >&2; exit 1",
         RunEnd::Kind::Failed, "No such file or directory\n"},
        {"a flood of complaints keeps only its end", "/bin/sh",
         "i=0; while [ $i -lt 20000 ]; do echo complaint $i; i=$((i+1)); done >&2; echo last word >&2; exit 1",
         RunEnd::Kind::Failed, "last word\n"},
        {"a converter that cannot start", "/nonexistent/ffmpeg", "", RunEnd::Kind::StartFailed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunEnd end = run_converter(c.program, {"-c", c.script});
        EXPECT_EQ(end.kind, c.kind);
        EXPECT_LE(end.error_output.size(), kKeptConverterErrorBytes);
        EXPECT_TRUE(end.error_output.ends_with(c.error_ending)) << end.error_output.substr(0, 200);
        EXPECT_EQ(end.os_text.empty(), c.kind != RunEnd::Kind::StartFailed);
    }
}

}  // namespace
}  // namespace media
