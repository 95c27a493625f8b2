#include "base/crypto/random_token.hpp"

#include <sys/random.h>

#include <cerrno>

#include "base/crypto/sha256.hpp"
#include "base/os_error.hpp"

namespace base {

Result<std::string> random_token(std::size_t byte_count) {
    std::string bytes(byte_count, '\0');
    std::size_t filled = 0;
    while (filled < byte_count) {
        // Without flags, getrandom waits only until the kernel's pool was first seeded.
        const ssize_t got = ::getrandom(bytes.data() + filled, byte_count - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return error(os_error_with("No secure random bytes are available: ", errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    return lower_hex(bytes);
}

}  // namespace base
