#pragma once
// What a command's answer holds, read the same way whether it succeeded or not: its value
// (null for a refusal) and its error text (empty for a success).

#include <string>

#include "base/json.hpp"
#include "base/result.hpp"

namespace testing_support {

inline base::Json value_of(const base::Result<base::Json>& answer) { return answer ? *answer : base::Json(nullptr); }

inline std::string error_of(const base::Result<base::Json>& answer) { return answer ? std::string() : answer.error(); }

}  // namespace testing_support
