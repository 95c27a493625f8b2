#include "shell/relaunch.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/time.h>

#include <csignal>
#include <cstdlib>

#include "base/process/descriptor_limit.hpp"
#include "shell/termination_signals.hpp"

namespace shell {
namespace {

// A restart replaces Orvane by its program through exec, which keeps the process's limits
// and its alarm. The program must start as a first launch does: with the limit of open
// descriptors Orvane was given (not the one it raised for itself, which the new process
// would take for the given one and pass to every child), and without the alarm that a
// second termination signal set as the deadline of the last writes, which would end it a
// second later.
TEST(Relaunch, TheRestartedProgramHasTheGivenDescriptorLimitAndNoPendingAlarm) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr rlim_t kGiven = 256;
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max <= kGiven) GTEST_SKIP() << "the hard limit leaves nothing to raise";
    EXPECT_EXIT(
        {
            // As a login gives Orvane its limit.
            limit.rlim_cur = kGiven;
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(2);
            base::raise_descriptor_limit();
            TerminationSignals signals([]() {}, []() {});
            std::raise(SIGTERM);
            std::raise(SIGTERM);
            // The premises: the limit was raised, and the second signal set its alarm.
            rlimit raised{};
            itimerval alarm{};
            ::getrlimit(RLIMIT_NOFILE, &raised);
            ::getitimer(ITIMER_REAL, &alarm);
            if (raised.rlim_cur == kGiven) std::_Exit(3);
            if (alarm.it_value.tv_sec == 0 && alarm.it_value.tv_usec == 0) std::_Exit(4);
            // The premise of the wait: the new program outlives the second the alarm had left.
            exec_application("/bin/sh", {"-c", "echo \"limit $(ulimit -S -n)\" >&2; sleep 1.5"});
        },
        ::testing::ExitedWithCode(0), "limit 256\n");
}

}  // namespace
}  // namespace shell
