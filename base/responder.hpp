#pragma once
// The one answer to one command invocation. A Responder answers exactly once; one that is
// dropped unanswered answers with an error, so the page's call never hangs.

#include <functional>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"

namespace base {

class Responder {
public:
    /** Receives the answer: the command's value, or the error text its call rejects with. */
    using Sink = std::function<void(Result<Json>)>;

    explicit Responder(Sink sink);
    Responder(Responder&& other) noexcept;
    Responder& operator=(Responder&& other) noexcept;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    ~Responder();

    /** Answers with the result's value, or rejects with its error text. */
    void answer(Result<Json> result);
    void resolve(Json value) { answer(std::move(value)); }
    void reject(std::string error) { answer(base::error(std::move(error))); }
    bool answered() const { return !sink_; }

private:
    Sink sink_;
};

/** The text of a Responder dropped without an answer. */
inline constexpr const char* kUnansweredText = "The command ended without an answer.";

}  // namespace base
