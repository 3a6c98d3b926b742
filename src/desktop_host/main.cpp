// The window program: one main window hosting the application library from data/ beside it. It
// links Qt only and reaches the application, platform services included, through the library's
// entry points, so each singleton exists once.
#include "app_library.h"
#include "host_window.h"
#include "program_end.h"
#include "test_steps.h"
#include "version_block.h"

#include <QApplication>
#include <QFontDatabase>
#include <QThreadPool>
#if !defined(_WIN32)
#include <QDBusConnection>
#endif
#include <cstdio>
#include <string>
#include <vector>

#if defined(_WIN32)
#include "desktop_host/win32/command_line.h"
#include "desktop_host/win32/startup.h"
#include "desktop_host/win32/system_theme.h"
#include "desktop_host/win32/version_resource.h"
#endif

#if defined(MOXA_TEST_HOOKS)
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#endif

namespace {

// The arguments the application receives: UTF-8, without the program path.
std::vector<std::string> programArguments(int argc, char** argv) {
#if defined(_WIN32)
    (void)argc;
    (void)argv;
    return command_line::CollectCommandLine();
#else
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
}

#if defined(_WIN32)
int systemMode() {
    const auto light = system_theme::appsUseLightTheme();
    return light.value_or(true) ? MOXA_SYSTEM_LIGHT : MOXA_SYSTEM_DARK;
}
#endif

#if defined(MOXA_TEST_HOOKS)
// Test builds only: with MOXA_TEST_QUIT_AFTER_MS set, the window closes itself that long after it
// was shown, and says on stderr how it was shown; with MOXA_TEST_SCREENSHOT it first saves a
// picture of the screen there.
void armTestExit(HostWindow& window) {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("MOXA_TEST_QUIT_AFTER_MS", &ok);
    if (!ok) return;
    QObject::connect(&window, &HostWindow::shown, &window, [&window, ms] {
        std::fprintf(stderr, "moxalune-test: shown drewBeforeShow=%d maximized=%d title=%s\n", int(window.drewBeforeShow()),
                     int(window.isMaximized()), qPrintable(window.windowTitle()));
        QTimer::singleShot(ms, &window, [&window] {
            const QString picture = qEnvironmentVariable("MOXA_TEST_SCREENSHOT");
            if (!picture.isEmpty() && window.screen()) window.screen()->grabWindow(0).save(picture);
            window.close();
        });
    });
}
#endif

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
    // Diagnostics go to the console that started the program, or to one of its own under a debugger.
    startup::prepareConsole();
    startup::initialiseCom();
#endif
    const std::vector<std::string> arguments = programArguments(argc, argv);
    int code = 1;
    {
        QApplication app(argc, argv);
        // SIGTERM, SIGHUP and SIGINT are taken from here on; they close the window once it exists.
        ProgramEnd programEnd;
        // The version block the application reads: on Windows the program's own resource, which
        // is generated from the same source as these values.
        std::string company = MOXA_COMPANY_NAME;
        std::string product = MOXA_PRODUCT_NAME;
        std::string version = MOXA_PRODUCT_VERSION;
#if defined(_WIN32)
        if (const auto block = version_resource::readOwn()) {
            company = block->companyName;
            product = block->productName;
            version = block->productVersion;
        }
        const int mode = systemMode();
#else
        const int mode = MOXA_SYSTEM_ASK;
#endif
        QApplication::setOrganizationName(QString::fromStdString(company));
        QApplication::setApplicationName(QString::fromStdString(product));
        QApplication::setApplicationVersion(QString::fromStdString(version));
        // What the first frame waits for, begun on workers while the application library loads:
        // reading the system's fonts (most of what the first text costs) and, on Linux, opening the
        // session bus (the desktop's colour scheme is read from it). Qt finds both done. The pool
        // goes before the application object, so neither outlives it, however the program ends.
        QThreadPool warmUps;
        warmUps.start([] { (void)QFontDatabase::families(); });
#if !defined(_WIN32)
        warmUps.start([] { (void)QDBusConnection::sessionBus(); });
#endif

#if defined(MOXA_TEST_HOOKS)
        test_steps::trustTestAuthority();
#endif
        AppLibrary library;
        if (library.load()) {
            const MoxaVersionBlock block{company.c_str(), product.c_str(), version.c_str()};
            library.registerPlatform(&block, mode);

            HostWindow window(library.systemThemeChanged);
            window.setCloseRequested(library.closeRequested);
            programEnd.attach(&window, library.sessionEnding);
            QObject::connect(&app, &QGuiApplication::commitDataRequest, &programEnd, [&programEnd] { programEnd.sessionEnding(); });
            window.place();
            std::vector<const char*> argvUtf8;
            for (const std::string& argument : arguments) argvUtf8.push_back(argument.c_str());
            argvUtf8.push_back(nullptr);
            if (QWidget* root = library.start(&window, int(arguments.size()), argvUtf8.data())) {
                window.setRoot(root);
#if defined(MOXA_TEST_HOOKS)
                if (!test_steps::start(window, programEnd)) armTestExit(window);
#endif
                // Every end closes the window, which lets the application send what waits before the
                // loop ends.
                app.exec();
                // The root view goes while the library that made it is loaded and the application lives.
                delete window.takeRoot();
                // Pages answer whoever awaits them as they go, in calls posted to the loop that has
                // ended: delivered now, those coroutines end too (their pages have gone).
                QCoreApplication::sendPostedEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                // Non-zero when the application's closing lost something unsaved.
                code = library.exitCode();
            } else {
                std::fprintf(stderr, "moxalune: the application library gave no root view\n");
            }
        }
    }
#if defined(_WIN32)
    if (code == 0) startup::uninitialiseCom();
#endif
    return code;
}
