#include "base/responder.hpp"

namespace base {

Responder::Responder(Sink sink) : sink_(std::move(sink)) {}

Responder::Responder(Responder&& other) noexcept : sink_(std::move(other.sink_)) { other.sink_ = nullptr; }

Responder& Responder::operator=(Responder&& other) noexcept {
    if (this != &other) {
        if (sink_) answer(Answer{false, nullptr, kUnansweredText});
        sink_ = std::move(other.sink_);
        other.sink_ = nullptr;
    }
    return *this;
}

Responder::~Responder() {
    if (sink_) answer(Answer{false, nullptr, kUnansweredText});
}

void Responder::resolve(Json value) { answer(Answer{true, std::move(value), {}}); }

void Responder::reject(std::string error) { answer(Answer{false, nullptr, std::move(error)}); }

void Responder::answer(Answer value) {
    if (!sink_) return;
    Sink sink = std::move(sink_);
    sink_ = nullptr;
    sink(std::move(value));
}

void answer(Responder& responder, Result<Json> result) {
    if (result) {
        responder.resolve(std::move(*result));
    } else {
        responder.reject(result.error());
    }
}

}  // namespace base
