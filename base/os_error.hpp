#pragma once
// Operating-system errors as the user sees them: the system's description followed by
// " (os error N)".

#include <string>
#include <system_error>

namespace base {

/** "No such file or directory (os error 2)" for errno 2. */
std::string os_error_text(int error_number);

/** The same form for a std::error_code from the system category. */
std::string os_error_text(const std::error_code& code);

/** "{lead_in}{os_error_text}", a convenience for the many "Could not …: {}" texts. */
std::string os_error_with(std::string_view lead_in, int error_number);

}  // namespace base
