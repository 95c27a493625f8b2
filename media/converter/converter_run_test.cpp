#include "media/converter/converter_run.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace media {
namespace {

// The converter stands in as a shell, so each case says exactly what it prints and how it ends.
TEST(ConverterRun, TellsHowTheRunEndedWhateverItSaidOnStandardError) {
    struct Case {
        const char* name;
        const char* program;
        const char* script;
        RunEnd::Kind kind;
    };
    const Case cases[] = {
        {"a run that succeeds", "/bin/sh", "echo frame=3; echo working >&2", RunEnd::Kind::Finished},
        {"a run that fails", "/bin/sh", "echo 'No such file or directory' >&2; exit 1", RunEnd::Kind::Failed},
        // More than a pipe holds: the run still reaches its end rather than stall on a full pipe.
        {"a flood of complaints", "/bin/sh",
         "i=0; while [ $i -lt 20000 ]; do echo complaint $i; i=$((i+1)); done >&2; echo last word >&2; exit 1",
         RunEnd::Kind::Failed},
        {"a converter that cannot start", "/nonexistent/ffmpeg", "", RunEnd::Kind::StartFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunEnd end = run_converter(c.program, {"-c", c.script});
        EXPECT_EQ(end.kind, c.kind);
        EXPECT_EQ(end.os_text.empty(), c.kind != RunEnd::Kind::StartFailed);
    }
}

}  // namespace
}  // namespace media
