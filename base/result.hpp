#pragma once
// Errors are values: every operation returns its value or the user-facing error text.
// The member names follow std::expected so the type can be swapped for it under C++23.

#include <string>
#include <utility>
#include <variant>

namespace base {

/**
 * What kind of failure an error is, for the few callers that treat kinds differently; the
 * text stays what the user sees. Closed on purpose: a kind is added only when a caller acts
 * on it.
 */
enum class ErrorKind {
    General,     // every failure no caller tells apart
    Open,        // a file could not be opened (missing, a link refused, no permission)
    NotRegular,  // the item is a folder, a FIFO or a device
    TooLarge,    // the file is larger than the caller's limit
    Read,        // reading an opened file failed
    Outside,     // a name that leads out of the folder it must stay in
};

struct Error {
    std::string text;
    ErrorKind kind = ErrorKind::General;
};

inline Error error(std::string text) { return Error{std::move(text)}; }
inline Error error(ErrorKind kind, std::string text) { return Error{std::move(text), kind}; }

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const std::string& error() const { return std::get<1>(state_).text; }
    ErrorKind error_kind() const { return std::get<1>(state_).kind; }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error failure) : failed_(true), failure_(std::move(failure)) {}

    bool has_value() const { return !failed_; }
    explicit operator bool() const { return has_value(); }
    const std::string& error() const { return failure_.text; }
    ErrorKind error_kind() const { return failure_.kind; }

private:
    bool failed_ = false;
    Error failure_;
};

}  // namespace base

// Early return of the error (its text and kind) of a Result-valued expression; yields the
// value otherwise.
#define OV_TRY(expression)                                                                         \
    ({                                                                                             \
        auto ov_try_result_ = (expression);                                                        \
        if (!ov_try_result_) return ::base::error(ov_try_result_.error_kind(), ov_try_result_.error()); \
        std::move(ov_try_result_).value();                                                         \
    })

// Early return for Result<void> expressions.
#define OV_TRY_VOID(expression)                                                                    \
    do {                                                                                           \
        auto ov_try_result_ = (expression);                                                        \
        if (!ov_try_result_) return ::base::error(ov_try_result_.error_kind(), ov_try_result_.error()); \
    } while (false)
