#include "libraries/browser_rules.h"

#include <algorithm>
#include <cctype>

#include "libraries/library_records.h"
#include "util/text_util.h"

namespace orb {

TNavigationDecision DecideNavigation(const TNavigation& n, int32_t ownUserId, int32_t ownLevel) {
    TNavigationDecision d;
    if (!n.mainFrame) return d;
    if (!IsAllowedPageAddress(n.url)) {
        d.accept = false;
        return d;
    }
    if (n.popup || n.pusher != ownUserId || ownUserId == 0 || ownLevel <= 999) return d;
    d.own = true;
    if (Trim(n.url).size() > 200) {
        d.message = kAddressTooLongText;
        return d;
    }
    d.broadcast = true;
    if (n.postsData) d.message = kPostDataWarning;
    return d;
}

std::string TypedPageAddress(std::string_view typed) {
    const std::string_view a = Trim(typed);
    if (a.empty()) return {};
    // A scheme is letters, digits, "+", "-" or "." after a first letter, then ":"; what follows a
    // host's colon is a port (digits up to the path), which no scheme has.
    const size_t colon = a.find(':');
    if (colon != std::string_view::npos && colon > 0 && std::isalpha(uint8_t(a[0]))) {
        bool scheme = true;
        for (char c : a.substr(0, colon))
            if (!std::isalnum(uint8_t(c)) && c != '+' && c != '-' && c != '.') scheme = false;
        const std::string_view rest = a.substr(colon + 1);
        const std::string_view port = rest.substr(0, rest.find_first_of("/?#"));
        const bool isPort = !port.empty() && std::all_of(port.begin(), port.end(), [](char c) {
            return std::isdigit(uint8_t(c));
        });
        if (scheme && !isPort) return std::string(a);
    }
    return "http://" + std::string(a);
}

TPopupAction DecidePopup(bool blockPopups, int openPopups) {
    if (openPopups >= kMaxPopupWindows) return TPopupAction::Refuse;
    return blockPopups ? TPopupAction::Ask : TPopupAction::Open;
}

TWelcomeLayout WelcomeLayout(bool tips) {
    TWelcomeLayout l;
    if (tips) {
        l.dismissText = "Do not show these tips any more.";
        l.dismissLeft = 25;
        l.checkBoxVisible = true;
        l.centred = false;
    } else {
        l.dismissText = "This welcome window is provided by your host.";
        l.closesItself = true;
    }
    return l;
}

void TWelcomeCloseTimer::Start(std::function<void()> close) {
    Stop();
    id_ = loop_.SetTimer(kWelcomeCloseMs, [this, close = std::move(close)] {
        // Stopping may free this callback: only the copy is used afterwards.
        std::function<void()> closeNow = close;
        Stop();
        closeNow();
    });
}

void TWelcomeCloseTimer::Stop() {
    if (id_) loop_.KillTimer(id_);
    id_ = 0;
}

}  // namespace orb
