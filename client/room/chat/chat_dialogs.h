#pragma once
// The chat's own windows: the separate "Text Chat" window that can host the chat panel, and the
// prompt that offers to fetch and open a pushed document.

#include <QDialog>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QTimer;

namespace Ui {
class TfrmChatHolder;
class TfrmMessageDlg;
}  // namespace Ui

class TfrmChatHolder : public QWidget {
    Q_OBJECT
public:
    explicit TfrmChatHolder(QWidget* parent = nullptr);
    ~TfrmChatHolder() override;
    // What the main window does when the panel moves out and back.
    struct THooks {
        std::function<QWidget*()> TakePanel;        // the chat panel, out of its page
        std::function<void(QWidget*)> ReturnPanel;  // back to its page, which becomes active
    };
    THooks Hooks;
    // Where the window goes: its inside, given the margins of the frame that the window manager puts
    // around it (none until the window is on the screen).
    using TPlace = std::function<QRect(const QMargins& frame)>;
    // Closes the window when it is visible; else shows it with the panel in it, its frame's top-left
    // (the window manager's title bar included) at (left, top) and its inside width x height.
    void ShowDetached(int left, int top, int height, int width);
    // The same, placed by `place`: once now and once more when the frame is known.
    void ShowDetached(TPlace place);

protected:
    void closeEvent(QCloseEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QMargins FrameMargins() const;
    void KeepPlace();
    std::unique_ptr<Ui::TfrmChatHolder> ui_;
    QWidget* panel_ = nullptr;
    // Set from the show until the window manager's frame is known (or a while has passed).
    TPlace place_;
    QTimer* frameWait_ = nullptr;
    int frameLooks_ = 0;
};

class TfrmMessageDlg : public QDialog {
    Q_OBJECT
public:
    // Frees itself when closed. `onOk` runs when the user agrees.
    TfrmMessageDlg(const QString& question, std::function<void()> onOk, QWidget* parent = nullptr);
    ~TfrmMessageDlg() override;
    QString Question() const;

private:
    std::unique_ptr<Ui::TfrmMessageDlg> ui_;
};

// The prompt for a document another user pushed: on OK the download starts into `folder` under the
// file's sanitised name, to be opened (through the desktop) when it is done, unless its type is one
// that could run code, which is only saved. Null when the name leaves nothing usable. The dialog
// frees itself.
TfrmMessageDlg* OfferPushedDocument(const QString& question, const std::string& fileName,
                                    const std::filesystem::path& folder,
                                    std::function<void(const std::filesystem::path& localPath, bool openWhenDone)> start,
                                    QWidget* parent = nullptr);
