#include "chat/chat_dialogs.h"

#include <QCloseEvent>
#include <QLayout>
#include <QPushButton>
#include <QTimer>

#include "chat/chat_input.h"
#include "ui_frm_chat_holder.h"
#include "ui_frm_message_dlg.h"

namespace {
// A shown window looks for its window manager's frame this often, this many times: the frame comes
// without an event of its own when the manager keeps the inside where it was.
constexpr int kFrameLookMs = 40;
constexpr int kFrameLooks = 50;
}  // namespace

TfrmChatHolder::TfrmChatHolder(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), ui_(std::make_unique<Ui::TfrmChatHolder>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("TfrmChatHolder"));
    frameWait_ = new QTimer(this);
    frameWait_->setInterval(kFrameLookMs);
    connect(frameWait_, &QTimer::timeout, this, [this] {
        KeepPlace();
        // Without a window manager no frame ever comes; a later move is the user's own.
        if (++frameLooks_ >= kFrameLooks) place_ = nullptr;
        if (!place_) frameWait_->stop();
    });
}

TfrmChatHolder::~TfrmChatHolder() = default;

void TfrmChatHolder::ShowDetached(int left, int top, int height, int width) {
    ShowDetached([left, top, height, width](const QMargins& m) {
        return QRect(left + m.left(), top + m.top(), width, height);
    });
}

void TfrmChatHolder::ShowDetached(TPlace place) {
    if (isVisible()) {
        close();
        return;
    }
    if (Hooks.TakePanel) panel_ = Hooks.TakePanel();
    if (panel_) {
        panel_->setParent(this);
        layout()->addWidget(panel_);
        panel_->show();
    }
    // A window manager frames the window only once it is mapped: it is placed again as soon as the
    // frame is known, so that the frame, not the inside, lands where it belongs.
    setGeometry(place(FrameMargins()));
    place_ = std::move(place);
    show();
    raise();
    activateWindow();
    frameLooks_ = 0;
    frameWait_->start();
}

QMargins TfrmChatHolder::FrameMargins() const {
    const QRect f = frameGeometry(), g = geometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

void TfrmChatHolder::KeepPlace() {
    if (!place_ || !isVisible()) return;
    const QMargins m = FrameMargins();
    if (m.isNull()) return;
    const QRect inside = place_(m);
    place_ = nullptr;
    if (geometry() != inside) setGeometry(inside);
}

void TfrmChatHolder::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    KeepPlace();
}

void TfrmChatHolder::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    KeepPlace();
}

void TfrmChatHolder::closeEvent(QCloseEvent* e) {
    place_ = nullptr;
    frameWait_->stop();
    if (panel_) {
        layout()->removeWidget(panel_);
        if (Hooks.ReturnPanel) Hooks.ReturnPanel(panel_);
        panel_ = nullptr;
    }
    hide();
    e->accept();
}

TfrmMessageDlg::TfrmMessageDlg(const QString& question, std::function<void()> onOk, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), ui_(std::make_unique<Ui::TfrmMessageDlg>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("TfrmMessageDlg"));
    setAttribute(Qt::WA_DeleteOnClose);
    ui_->lbMSG->setText(question);
    connect(ui_->buttons, &QDialogButtonBox::accepted, this, [this, onOk = std::move(onOk)] {
        if (onOk) onOk();
        accept();
    });
    connect(ui_->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TfrmMessageDlg::~TfrmMessageDlg() = default;

QString TfrmMessageDlg::Question() const { return ui_->lbMSG->text(); }

TfrmMessageDlg* OfferPushedDocument(const QString& question, const std::string& fileName,
                                    const std::filesystem::path& folder,
                                    std::function<void(const std::filesystem::path&, bool)> start, QWidget* parent) {
    const std::string name = orb::chat::SafeDocumentName(fileName);
    if (name.empty() || !start) return nullptr;
    const std::filesystem::path local = folder / name;
    const bool open = !orb::chat::IsExecutableType(name);
    auto* dlg = new TfrmMessageDlg(question, [start = std::move(start), local, open] { start(local, open); }, parent);
    dlg->setModal(false);
    dlg->show();
    return dlg;
}
