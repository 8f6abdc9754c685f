// The web engine side of the web views: built as a module, loaded at run time by MakeWebView.
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <algorithm>
#include <vector>

#include "webview/web_view.h"

using orb::room::IWebView;
using orb::room::TWebViewHooks;

namespace {

using TNavigate = std::function<bool(const QUrl& url, bool mainFrame)>;
using TNewWindow = std::function<QWebEnginePage*()>;

// Asks its owner before every navigation and for every new window.
class TPage final : public QWebEnginePage {
public:
    TPage(TNavigate navigate, TNewWindow newWindow, QObject* parent)
        : QWebEnginePage(parent), navigate_(std::move(navigate)), newWindow_(std::move(newWindow)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return !navigate_ || navigate_(url, isMainFrame);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return newWindow_ ? newWindow_() : nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

private:
    TNavigate navigate_;
    TNewWindow newWindow_;
};

// Tells the view when its top-level page posts data: the navigation request itself does not say
// how a form is sent.
class TPostWatcher final : public QWebEngineUrlRequestInterceptor {
public:
    TPostWatcher(std::function<void(const QUrl&)> posted, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), posted_(std::move(posted)) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame || info.requestMethod() != "POST")
            return;
        // Told after the request has gone on: the owner may show a box, which runs its own loop.
        QMetaObject::invokeMethod(
            parent(), [posted = posted_, url = info.requestUrl()] { posted(url); }, Qt::QueuedConnection);
    }

private:
    std::function<void(const QUrl&)> posted_;
};

// A pop-up: a window of its own on the engine's default profile, closed by its page or its user.
class TPopupWindow final : public QWebEngineView {
public:
    TPopupWindow(QWidget* owner, TNavigate navigate, TNewWindow newWindow) : QWebEngineView(owner) {
        setWindowFlag(Qt::Window);
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(QStringLiteral("wbPopup"));
        auto* page = new TPage(std::move(navigate), std::move(newWindow), this);
        setPage(page);
        connect(page, &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
        connect(page, &QWebEnginePage::titleChanged, this, &QWidget::setWindowTitle);
        resize(800, 600);
    }
};

class TView final : public QWebEngineView, public IWebView {
public:
    TView(QWidget* parent, TWebViewHooks hooks) : QWebEngineView(parent), hooks_(std::move(hooks)) {
        page_ = new TPage(
            [this](const QUrl& url, bool mainFrame) {
                return !hooks_.navigationRequested || hooks_.navigationRequested(url, mainFrame);
            },
            [this] { return OpenPopup(); }, this);
        setPage(page_);
        if (hooks_.dataPosted)
            page_->setUrlRequestInterceptor(new TPostWatcher(
                [this](const QUrl& url) {
                    if (hooks_.dataPosted) hooks_.dataPosted(url);
                },
                this));
        connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            if (hooks_.loadFinished) hooks_.loadFinished(ok);
        });
    }
    QWidget* Widget() override { return this; }
    void Load(const QUrl& url) override { load(url); }
    void Back() override { back(); }
    void Forward() override { forward(); }
    QString Title() const override { return page_->title(); }

private:
    // The new window's page, or null when the owner refuses it. Pop-ups of pop-ups count alike.
    QWebEnginePage* OpenPopup() {
        popups_.erase(std::remove(popups_.begin(), popups_.end(), nullptr), popups_.end());
        if (!hooks_.allowPopup || !hooks_.allowPopup(int(popups_.size()))) return nullptr;
        QPointer<TView> self(this);
        auto* popup = new TPopupWindow(
            window(),
            [self](const QUrl& url, bool mainFrame) {
                return self && (!self->hooks_.popupNavigationRequested ||
                                self->hooks_.popupNavigationRequested(url, mainFrame));
            },
            [self]() -> QWebEnginePage* { return self ? self->OpenPopup() : nullptr; });
        popups_.emplace_back(popup);
        popup->show();
        return popup->page();
    }

    TWebViewHooks hooks_;
    TPage* page_ = nullptr;
    std::vector<QPointer<QWidget>> popups_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) IWebView* OrbMakeWebView(QWidget* parent, const TWebViewHooks* hooks,
                                                                           const QString* objectName) {
    auto* view = new TView(parent, hooks ? *hooks : TWebViewHooks{});
    if (objectName) view->setObjectName(*objectName);
    return view;
}
