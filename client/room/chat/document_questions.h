#pragma once
// The questions about documents other users pushed ("... requests you to open the following file"):
// a few windows open at once; later questions wait, oldest first, and open as earlier windows close,
// so the user learns of every pushed document while a stream of them costs only a few windows and
// a bounded list of waiting questions. A question already open or waiting is not asked twice.

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace orb::room {

class TDocumentQuestions {
public:
    static constexpr size_t kMaxWaiting = 64;
    // Shows one question's window; `accept` starts the download when the user agrees. The owner
    // calls Closed with the question once that window has closed.
    using Open = std::function<void(const std::string& question, const std::function<void()>& accept)>;

    TDocumentQuestions(int maxOpen, Open open) : open_(std::move(open)), max_open_(maxOpen) {}

    // Asks now, or keeps the question until a window closes; beyond kMaxWaiting waiting questions a
    // newer one is not kept.
    void Arrive(const std::string& question, std::function<void()> accept);
    // The question's window closed: the oldest waiting question opens in its place.
    void Closed(const std::string& question);
    // Nothing more opens (shut-down): the waiting questions are forgotten.
    void Stop();

    int OpenCount() const { return int(asked_.size()); }
    size_t WaitingCount() const { return waiting_.size(); }

private:
    struct TWaiting {
        std::string question;
        std::function<void()> accept;
    };
    void OpenOne(TWaiting q);

    Open open_;
    std::vector<std::string> asked_;  // questions whose windows are open
    std::deque<TWaiting> waiting_;
    int max_open_ = 1;
    bool stopped_ = false;
};

}  // namespace orb::room
