/*
 * A non-empty sink_ means an answer is still owed; moving, answering and destruction all go by it.
 */
#include "base/responder.hpp"

namespace base {

Responder::Responder(Sink sink) : sink_(std::move(sink)) {}

Responder::Responder(Responder&& other) noexcept : sink_(std::move(other.sink_)) { other.sink_ = nullptr; }

Responder& Responder::operator=(Responder&& other) noexcept {
    if (this != &other) {
        if (sink_) reject(kUnansweredText);
        sink_ = std::move(other.sink_);
        other.sink_ = nullptr;
    }
    return *this;
}

Responder::~Responder() {
    if (sink_) reject(kUnansweredText);
}

void Responder::answer(Result<Json> result) {
    if (!sink_) return;
    // The member is emptied before the call, so a sink that comes back to this Responder finds it
    // answered.
    Sink sink = std::move(sink_);
    sink_ = nullptr;
    sink(std::move(result));
}

}  // namespace base
