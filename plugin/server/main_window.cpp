#include "plugin/server/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include "plugin/server/about_box.h"
#include "plugin/server/dialog_units.h"
#include "plugin/server/display_probe.h"
#include "plugin/server/program_icon_image.h"
#include "plugin/server/server_module.h"

namespace server {

namespace {

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Ends the toolkit's loop once, with the first code asked for: a quit from the monitor that arrives
// while the window's own command is ending the loop must not change the exit code.
class LoopExit {
public:
    void Request(int code) {
        if (m_requested) return;
        m_requested = true;
        QCoreApplication::exit(code);
    }

private:
    bool m_requested = false;
};

class MainWindow final : public QWidget {
public:
    explicit MainWindow(LoopExit& loopExit) : m_loopExit(loopExit) {
        setWindowTitle(Text(plugin::kMainCaption));
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
        QFont dialogFont = font();
        dialogFont.setPointSize(plugin::kDialogFontPoints);
        setFont(dialogFont);
        const DialogUnits units(dialogFont);
        setFixedSize(units.Size(plugin::kMainDialog));
        auto* exitButton = new QPushButton(Text(plugin::kExitText), this);
        exitButton->setGeometry(units.Rect(plugin::kExitButton));
        connect(exitButton, &QPushButton::clicked, this, [this] { Command(plugin::kIdCancel); });
        setWindowIcon(ProgramIconSet());
        CentreOnWorkArea();
        ServerModule::Instance().Lock();
        m_holdsLock = true;
    }
    ~MainWindow() override { Destroyed(); }
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                Command(plugin::kIdOk);
                break;
            case Qt::Key_Escape:
                Command(plugin::kIdCancel);
                break;
            // Nothing on the window sends the About command; the help key stands in for a system menu.
            case Qt::Key_F1:
                Command(plugin::kIdAbout);
                break;
            default:
                QWidget::keyPressEvent(event);
        }
    }

    void closeEvent(QCloseEvent* event) override {
        if (m_holdsLock) {
            event->ignore();
            Command(plugin::kIdCancel);
        }
    }

private:
    void Command(int id) {
        if (id == plugin::kIdAbout) {
            ShowAboutBox(QApplication::activeWindow() ? QApplication::activeWindow() : this);
            return;
        }
        if (id != plugin::kIdOk && id != plugin::kIdCancel) return;
        // The loop's code first: the unlock below may let the monitor post its own quit.
        m_loopExit.Request(id);
        hide();
        Destroyed();
    }

    void Destroyed() {
        if (!m_holdsLock) return;
        m_holdsLock = false;
        ServerModule& module = ServerModule::Instance();
        // Nobody else holds the server: nothing to wait for, on the way out or before it.
        if (module.LockCount() == 1) {
            module.SetIdleTimeout(0);
            module.SetExitPause(0);
        }
        module.Unlock();
    }

    void CentreOnWorkArea() {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen == nullptr) return;
        const QRect area = screen->availableGeometry();
        QRect placed(QPoint(0, 0), size());
        placed.moveCenter(area.center());
        placed.moveLeft(std::max(area.left(), std::min(placed.left(), area.right() - placed.width())));
        placed.moveTop(std::max(area.top(), std::min(placed.top(), area.bottom() - placed.height())));
        move(placed.topLeft());
    }

    LoopExit& m_loopExit;
    bool m_holdsLock = false;
};

// Ends the forwarding of quits before the loop's objects go.
class ForwardedQuits {
public:
    ForwardedQuits(MainThreadQueue& queue, QApplication& application, LoopExit& loopExit) : m_queue(queue) {
        m_queue.ForwardQuits([&application, &loopExit](int code) {
            QMetaObject::invokeMethod(
                &application, [&loopExit, code] { loopExit.Request(code); }, Qt::QueuedConnection);
        });
    }
    ~ForwardedQuits() { m_queue.StopForwarding(); }
    ForwardedQuits(const ForwardedQuits&) = delete;
    ForwardedQuits& operator=(const ForwardedQuits&) = delete;

private:
    MainThreadQueue& m_queue;
};

}  // namespace

int RunMainWindow(int* argc, char** argv, MainThreadQueue& mainThread) {
    int ownArgc = 1;
    char ownName[] = "Quenvar";
    char* ownArgv[] = {ownName, nullptr};
    if (argc == nullptr || argv == nullptr) {
        argc = &ownArgc;
        argv = ownArgv;
    }
    if (!CanCreateWindows(*argc, argv)) return 0;

    QApplication application(*argc, argv);
    QApplication::setApplicationVersion(Text(plugin::kProgramVersion));
    // The window's commands end the loop with their own codes; closing it must not end it with 0.
    application.setQuitOnLastWindowClosed(false);
    LoopExit loopExit;
    const ForwardedQuits forwarded(mainThread, application, loopExit);
    MainWindow window(loopExit);
    window.show();
    return application.exec();
}

}  // namespace server
