// A small window for the menu and button walk's own test: a toggle, a check box and a button that
// act, beside a toggle, a check box and a button that do nothing. Qt ticks a toggle and draws a
// pressed button by itself, and a clicked check box takes the focus from the input: a walk that
// counted any of that would pass the dead ones.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Walk Fixture in a virtual session"));

    // The live toggle stores its state where the client keeps its settings.
    QMenu* commands = window.menuBar()->addMenu(QStringLiteral("Commands"));
    QAction* live = commands->addAction(QStringLiteral("Live Toggle"));
    live->setCheckable(true);
    QObject::connect(live, &QAction::toggled, [](bool on) {
        const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/orbelo-live6/registry");
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/HKEY_CURRENT_USER.reg"));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(on ? "\"LiveToggle\"=dword:00000001\n" : "\"LiveToggle\"=dword:00000000\n");
    });
    QAction* dead = commands->addAction(QStringLiteral("Dead Toggle"));
    dead->setCheckable(true);
    dead->setChecked(true);

    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    auto* input = new QLineEdit;
    auto* status = new QLabel(QStringLiteral("Nothing pressed"));
    QFont big = status->font();
    big.setPointSize(20);
    status->setFont(big);
    auto* deadBox = new QCheckBox(QStringLiteral("Dead Check Box"));
    // The live check box follows the click, as a tool button of the program does.
    auto* liveBox = new QCheckBox(QStringLiteral("Live Check Box"));
    QObject::connect(liveBox, &QCheckBox::clicked, status, [status](bool on) {
        status->setText(on ? QStringLiteral("Checked") : QStringLiteral("Unchecked"));
    });
    auto* deadButton = new QPushButton(QStringLiteral("Dead Button"));
    auto* liveButton = new QPushButton(QStringLiteral("Live Button"));
    QObject::connect(liveButton, &QPushButton::clicked, status, [status] {
        const bool again = status->text() == QStringLiteral("Pressed");
        status->setText(again ? QStringLiteral("Pressed again") : QStringLiteral("Pressed"));
    });
    const QList<QWidget*> widgets = {input, status, deadBox, liveBox, deadButton, liveButton};
    for (QWidget* w : widgets)
        layout->addWidget(w);
    window.setCentralWidget(panel);
    window.resize(420, 300);
    window.show();
    input->setFocus();
    return app.exec();
}
