#include "document_questions.h"

#include <algorithm>

namespace orb::room {

void TDocumentQuestions::Arrive(const std::string& question, std::function<void()> accept) {
    if (stopped_) return;
    if (std::find(asked_.begin(), asked_.end(), question) != asked_.end()) return;
    if (std::any_of(waiting_.begin(), waiting_.end(), [&](const TWaiting& w) { return w.question == question; }))
        return;
    if (OpenCount() < max_open_ && waiting_.empty()) {
        OpenOne({question, std::move(accept)});
        return;
    }
    if (waiting_.size() < kMaxWaiting) waiting_.push_back({question, std::move(accept)});
}

void TDocumentQuestions::Closed(const std::string& question) {
    const auto it = std::find(asked_.begin(), asked_.end(), question);
    if (it == asked_.end()) return;
    asked_.erase(it);
    while (!stopped_ && OpenCount() < max_open_ && !waiting_.empty()) {
        TWaiting next = std::move(waiting_.front());
        waiting_.pop_front();
        OpenOne(std::move(next));
    }
}

void TDocumentQuestions::Stop() {
    stopped_ = true;
    waiting_.clear();
}

void TDocumentQuestions::OpenOne(TWaiting q) {
    // Counted before the window shows: a window that closes at once (while showing) is given back.
    asked_.push_back(q.question);
    if (open_) open_(q.question, q.accept);
}

}  // namespace orb::room
