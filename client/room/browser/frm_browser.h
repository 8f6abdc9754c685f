#pragma once
// TfrmBrowser: the guided web tour. A moderator's own top-level navigations are shared with the
// room (kind 32); a pushed page is loaded and acknowledged (kind 55) once its top-level load has
// ended. Pop-ups open in windows of their own, outside the tour.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "libraries/browser_rules.h"

#include "webview/web_view.h"

class TDM;

namespace orb {
struct Settings;
}

namespace Ui {
class TfrmBrowser;
}

class TfrmBrowser : public QWidget {
    Q_OBJECT
public:
    explicit TfrmBrowser(QWidget* parent = nullptr);
    ~TfrmBrowser() override;

    void Bind(TDM* dm, orb::Settings* settings);

    // Goes to the address for whoever pushed it (0: nobody to acknowledge); any failure is swallowed.
    void OpenPage(const std::string& address, int32_t pusher, int32_t type, int32_t flag, const std::string& title);

    // Makes the view when first needed (a test gives a view of its own).
    std::function<orb::room::IWebView*(QWidget*, orb::room::TWebViewHooks, const QString&)> MakeView =
        orb::room::MakeWebView;

    orb::room::IWebView* View() const { return view_; }
    // The view, made (and the web engine loaded) when first needed; null when the engine is missing.
    orb::room::IWebView* EnsureView();

    // The moderator's controls (address box, upload, blank) for the own level; the history
    // buttons always.
    void SetModeratorControls(bool moderator);

    // From the page: its navigations (the top-level document's are recognised), its posted data,
    // and new windows.
    bool NavigationRequested(const QUrl& url, bool mainFrame);
    void DataPosted(const QUrl& url);
    bool PopupNavigationRequested(const QUrl& url, bool mainFrame);
    bool AllowPopup(int openPopups);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Navigate(const QString& address);
    void LoadFinished();
    void AddToLibrary();
    void Warn(const std::string& text);
    orb::TNavigationDecision Decide(const std::string& address, bool mainFrame, bool postsData, bool popup) const;

    std::unique_ptr<Ui::TfrmBrowser> ui_;
    orb::room::IWebView* view_ = nullptr;
    TDM* dm_ = nullptr;
    orb::Settings* settings_ = nullptr;
    int32_t pusher_ = 0;
    int32_t type_ = 0;
    int32_t flag_ = 0;
    orb::TPushAcknowledger acknowledger_;
    bool warning_ = false;
    bool askingPopup_ = false;
};
