#pragma once
// The one answer to one command invocation. A Responder answers exactly once; one that is
// dropped unanswered answers with an error, so the page's call never hangs.

#include <functional>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"

namespace base {

struct Answer {
    bool ok = false;
    Json value;         // the result when ok
    std::string error;  // the error text otherwise
};

class Responder {
public:
    using Sink = std::function<void(Answer)>;

    explicit Responder(Sink sink);
    Responder(Responder&& other) noexcept;
    Responder& operator=(Responder&& other) noexcept;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    ~Responder();

    void resolve(Json value);
    void reject(std::string error);
    bool answered() const { return !sink_; }

private:
    void answer(Answer value);
    Sink sink_;
};

/** Resolves with the result's value, or rejects with its error text. */
void answer(Responder& responder, Result<Json> result);

/** The text of a Responder dropped without an answer. */
inline constexpr const char* kUnansweredText = "The command ended without an answer.";

}  // namespace base
