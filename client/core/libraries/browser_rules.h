#pragma once
// What the guided browser does with a navigation, and the welcome window's two modes: plain
// decisions, so the windows only carry them out.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "loop/event_loop.h"

namespace orb {

// A navigation of the guided browser's view or of one of its pop-up windows.
struct TNavigation {
    bool mainFrame = true;
    std::string_view url;
    bool postsData = false;  // the page sends data with it (a form sent with POST)
    bool popup = false;      // in a pop-up window rather than the tour's own view
    int32_t pusher = 0;      // whoever pushed the tour's current page
};

struct TNavigationDecision {
    bool accept = true;     // the view goes there
    bool own = false;       // the moderator's own tour page: shown in the address box
    bool broadcast = false; // everybody is sent there (kind 32)
    std::string message;    // told to the own user (empty: nothing)
};

// Frames inside a page are never shared; top-level pages that are not web pages are refused; every
// top-level navigation of the tour that the moderator's own push started is shared with the room,
// form submissions included (one that posts data is shared with a warning, as the others cannot
// post it too), unless its address does not fit the record. Pop-up windows are never shared.
TNavigationDecision DecideNavigation(const TNavigation& n, int32_t ownUserId, int32_t ownLevel);

// The address a moderator typed (or chose, or reloads) as the tour opens it: trimmed, and one with
// no scheme ("www.example.com", "localhost:8080/x") is taken as a web address ("http://" in front).
// One that names a scheme keeps it, so "file:" or "javascript:" stays refused by the address check.
std::string TypedPageAddress(std::string_view typed);

// A page asking for a new window: opened in a window of its own, asked first while pop-ups are
// blocked, refused while kMaxPopupWindows are open (a page cannot flood the desktop).
enum class TPopupAction { Open, Ask, Refuse };
constexpr int kMaxPopupWindows = 4;
TPopupAction DecidePopup(bool blockPopups, int openPopups);

// One acknowledgement (kind 55) per pushed page, when the view's next top-level load has ended,
// loaded or failed alike (the engine reports one end for a page and the navigations it starts
// while loading). A push superseded before that end is not acknowledged, nor are the loads that
// the page's own links start later.
class TPushAcknowledger {
public:
    void Pushed(int32_t pusher) { pending_ = pusher; }
    // The pusher to acknowledge, if a push waits for this end.
    std::optional<int32_t> LoadFinished() { return std::exchange(pending_, std::nullopt); }

private:
    std::optional<int32_t> pending_;
};

inline constexpr const char* kPostDataWarning =
    "You are trying to post data to the website. Orbelo Live allows posting data to websites but students' "
    "browsers may not be synchronized after that!";
inline constexpr const char* kBookmarkedText = "This link has been bookmarked.";
inline constexpr const char* kPopupQuestion =
    "This web site is trying to open a popup window.\r\nPop up windows are currently blocked.\r\nDo you want to "
    "allow this pop up window to open this time only?\r\n(You can configure the pop up settings from File - "
    "Settings - Notifications menu.)";

// The welcome window's bottom panel in host mode and in tips mode.
struct TWelcomeLayout {
    std::string dismissText;
    int dismissLeft = 5;
    bool checkBoxVisible = false;
    bool centred = true;       // host mode: centred on the screen; tips: at the given place
    bool closesItself = false; // host mode closes after kWelcomeCloseMs
};
constexpr int64_t kWelcomeCloseMs = 60000;
TWelcomeLayout WelcomeLayout(bool tips);

// The host page's close timer: one tick after kWelcomeCloseMs closes the window, then it stops.
class TWelcomeCloseTimer {
public:
    explicit TWelcomeCloseTimer(IEventLoop& loop) : loop_(loop) {}
    ~TWelcomeCloseTimer() { Stop(); }
    TWelcomeCloseTimer(const TWelcomeCloseTimer&) = delete;
    TWelcomeCloseTimer& operator=(const TWelcomeCloseTimer&) = delete;
    void Start(std::function<void()> close);
    void Stop();
    bool Running() const { return id_ != 0; }

private:
    IEventLoop& loop_;
    TimerId id_ = 0;
};

}  // namespace orb
