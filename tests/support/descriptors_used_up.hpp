#pragma once
// While the object lives the process has no descriptor left to open: its limit is lowered
// and filled up with /dev/null, so the next open, socket or eventfd fails with "Too many
// open files" as it would for a process that ran out of them (also for root).

#include <fcntl.h>
#include <sys/resource.h>

#include <vector>

#include "base/files/unique_fd.hpp"

namespace testing_support {

class DescriptorsUsedUp {
public:
    DescriptorsUsedUp() {
        ::getrlimit(RLIMIT_NOFILE, &previous_);
        struct rlimit lowered = previous_;
        lowered.rlim_cur = 64;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (;;) {
            base::UniqueFd descriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            if (!descriptor) break;
            filler_.push_back(std::move(descriptor));
        }
    }
    ~DescriptorsUsedUp() {
        filler_.clear();
        ::setrlimit(RLIMIT_NOFILE, &previous_);
    }
    DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
    DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;

private:
    struct rlimit previous_ {};
    std::vector<base::UniqueFd> filler_;
};

}  // namespace testing_support
