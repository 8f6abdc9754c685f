#include "libraries/browser_rules.h"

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
