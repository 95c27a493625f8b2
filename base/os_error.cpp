#include "base/os_error.hpp"

#include <cstring>

namespace base {

std::string os_error_text(int error_number) {
    // strerror_r in its GNU form returns the text; it never fails for an unknown number.
    char buffer[256];
    const char* description = strerror_r(error_number, buffer, sizeof buffer);
    return std::string(description) + " (os error " + std::to_string(error_number) + ")";
}

std::string os_error_text(const std::error_code& code) {
    if (code.category() == std::system_category() || code.category() == std::generic_category()) {
        return os_error_text(code.value());
    }
    return code.message();
}

std::string os_error_with(std::string_view lead_in, int error_number) {
    return std::string(lead_in) + os_error_text(error_number);
}

}  // namespace base
