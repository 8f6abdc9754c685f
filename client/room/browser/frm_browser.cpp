#include "frm_browser.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPointer>
#include <QShowEvent>

#include "common/message_box.h"
#include "common/theme_icons.h"
#include "dm/dm.h"
#include "libraries/library_records.h"
#include "settings/settings.h"
#include "ui_frm_browser.h"

using orb::room::FromUtf8;
using orb::room::PlainMessageBox;

TfrmBrowser::TfrmBrowser(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TfrmBrowser>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("TfrmBrowser"));
    using orb::room::ThemeIcon;
    ui_->btnBack->setIcon(ThemeIcon({"go-previous"}, tr("Back")));
    ui_->btnForward->setIcon(ThemeIcon({"go-next"}, tr("Forward")));
    ui_->btnReload->setIcon(ThemeIcon({"view-refresh"}, tr("Reload")));
    ui_->imgUploadRes->setIcon(ThemeIcon({"bookmark-new", "list-add"}, tr("Add")));

    connect(ui_->cbResource->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { Navigate(ui_->cbResource->currentText()); });
    connect(ui_->cbResource, &QComboBox::activated, this,
            [this](int index) { Navigate(ui_->cbResource->itemText(index)); });
    connect(ui_->btnReload, &QToolButton::clicked, this, [this] { Navigate(ui_->cbResource->currentText()); });
    connect(ui_->btnBlank, &QToolButton::clicked, this, [this] { Navigate(QStringLiteral("about:blank")); });
    connect(ui_->btnBack, &QToolButton::clicked, this, [this] {
        if (auto* v = EnsureView()) v->Back();
    });
    connect(ui_->btnForward, &QToolButton::clicked, this, [this] {
        if (auto* v = EnsureView()) v->Forward();
    });
    connect(ui_->imgUploadRes, &QToolButton::clicked, this, &TfrmBrowser::AddToLibrary);
}

TfrmBrowser::~TfrmBrowser() = default;

orb::room::IWebView* TfrmBrowser::EnsureView() {
    // Made when first needed: the web engine is loaded and starts its processes with the first view.
    if (view_) return view_;
    orb::room::TWebViewHooks hooks;
    hooks.navigationRequested = [this](const QUrl& url, bool mainFrame) { return NavigationRequested(url, mainFrame); };
    hooks.dataPosted = [this](const QUrl& url) { DataPosted(url); };
    hooks.allowPopup = [this](int openPopups) { return AllowPopup(openPopups); };
    hooks.popupNavigationRequested = [this](const QUrl& url, bool mainFrame) {
        return PopupNavigationRequested(url, mainFrame);
    };
    hooks.loadFinished = [this](bool) { LoadFinished(); };
    if (!MakeView) return nullptr;
    view_ = MakeView(ui_->pWeb, std::move(hooks), QStringLiteral("wbVisuals"));
    if (view_) ui_->layWeb->addWidget(view_->Widget());
    return view_;
}

void TfrmBrowser::Bind(TDM* dm, orb::Settings* settings) {
    dm_ = dm;
    settings_ = settings;
}

void TfrmBrowser::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window system's show on a restore from minimised is no new opening of the tour: the
    // page's pusher stays, so the moderator's clicked links are still shared.
    if (event->spontaneous()) return;
    EnsureView();
    pusher_ = 0;
    SetModeratorControls(dm_ && dm_->OwnLoginInfo.Level() >= 1000);
}

void TfrmBrowser::SetModeratorControls(bool moderator) {
    ui_->cbResource->setEnabled(moderator);
    ui_->imgUploadRes->setEnabled(moderator);
    ui_->btnBlank->setEnabled(moderator);
    ui_->btnReload->setEnabled(true);
    ui_->btnBack->setEnabled(true);
    ui_->btnForward->setEnabled(true);
}

void TfrmBrowser::closeEvent(QCloseEvent* event) {
    if (dm_ && dm_->BoardRight) dm_->SendBrowserClosed();
    QWidget::closeEvent(event);
}

void TfrmBrowser::OpenPage(const std::string& address, int32_t pusher, int32_t type, int32_t flag,
                           const std::string&) {
    try {
        pusher_ = pusher;
        type_ = type;
        flag_ = flag;
        acknowledger_.Pushed(pusher);
        const QString text = FromUtf8(address);
        ui_->cbResource->setEditText(text);
        if (auto* v = EnsureView()) v->Load(QUrl(text));
    } catch (...) {
    }
}

void TfrmBrowser::Navigate(const QString& address) {
    const std::string text = orb::TypedPageAddress(address.toStdString());
    if (text.empty() || !dm_) return;
    dm_->OpenWebPage(text, dm_->OwnLoginInfo.UserId(), 2, text);
}

orb::TNavigationDecision TfrmBrowser::Decide(const std::string& address, bool mainFrame, bool postsData,
                                             bool popup) const {
    orb::TNavigation n;
    n.mainFrame = mainFrame;
    n.url = address;
    n.postsData = postsData;
    n.popup = popup;
    n.pusher = pusher_;
    return orb::DecideNavigation(n, dm_->OwnLoginInfo.UserId(), dm_->OwnLoginInfo.Level());
}

bool TfrmBrowser::NavigationRequested(const QUrl& url, bool mainFrame) {
    if (!dm_) return !mainFrame;
    const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
    const orb::TNavigationDecision d = Decide(address, mainFrame, false, false);
    if (!d.accept) return false;
    if (!d.own) return true;
    const QString shown = url.toString();
    if (ui_->cbResource->findText(shown.trimmed()) < 0) ui_->cbResource->addItem(shown.trimmed());
    ui_->cbResource->setEditText(shown);
    if (d.broadcast) {
        const std::string title = view_ ? view_->Title().trimmed().toStdString() : std::string();
        if (auto record = orb::WebLinkRecord(address, title, dm_->OwnLoginInfo.FullName()))
            dm_->SendOpenResource(*record, orb::rtWebLink);
    }
    if (!d.message.empty()) Warn(d.message);
    return true;
}

void TfrmBrowser::DataPosted(const QUrl& url) {
    if (!dm_) return;
    // The navigation was shared when it was let go; only the warning is left to say.
    const orb::TNavigationDecision d = Decide(url.toString(QUrl::FullyEncoded).toStdString(), true, true, false);
    if (d.broadcast && !d.message.empty()) Warn(d.message);
}

bool TfrmBrowser::PopupNavigationRequested(const QUrl& url, bool mainFrame) {
    if (!dm_) return !mainFrame;
    return Decide(url.toString(QUrl::FullyEncoded).toStdString(), mainFrame, false, true).accept;
}

void TfrmBrowser::Warn(const std::string& message) {
    // Not inside the engine's callback: the box runs its own loop. One box at a time: a page that
    // posts again and again opens no more.
    const QString text = FromUtf8(message);
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<TfrmBrowser>(this), text] {
            if (self->warning_) return;
            self->warning_ = true;
            PlainMessageBox(self, QMessageBox::Warning, text);
            if (self) self->warning_ = false;
        },
        Qt::QueuedConnection);
}

bool TfrmBrowser::AllowPopup(int openPopups) {
    switch (orb::DecidePopup(settings_ && settings_->BlockPopups, openPopups)) {
    case orb::TPopupAction::Open: return true;
    case orb::TPopupAction::Refuse: return false;
    case orb::TPopupAction::Ask: break;
    }
    // Asked once at a time: further requests while the question is open are refused.
    if (askingPopup_) return false;
    QPointer<TfrmBrowser> self(this);
    askingPopup_ = true;
    const bool yes = PlainMessageBox(this, QMessageBox::Question, FromUtf8(orb::kPopupQuestion),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    if (!self) return false;
    askingPopup_ = false;
    return yes;
}

void TfrmBrowser::LoadFinished() {
    // Loaded or failed alike: the pusher hears that this client is done with the page.
    if (const auto pusher = acknowledger_.LoadFinished(); pusher && dm_) dm_->SendAcknowledge(*pusher);
}

void TfrmBrowser::AddToLibrary() {
    const std::string address = ui_->cbResource->currentText().trimmed().toStdString();
    if (address.empty() || !dm_) return;
    std::string error;
    if (dm_->SendAddWebLink(address, address, &error))
        PlainMessageBox(this, QMessageBox::Information, FromUtf8(orb::kBookmarkedText));
    else if (!error.empty())
        PlainMessageBox(this, QMessageBox::Critical, FromUtf8(error));
}
