// The window program: one main window hosting the application library from data/ beside it.
#include "app/app_entry.h"
#include "version_block.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QMainWindow>
#include <cstdio>

namespace {

QString appLibraryPath() {
    QDir data(QCoreApplication::applicationDirPath() + QStringLiteral("/data"));
#if defined(_WIN32)
    return data.filePath(QStringLiteral("app.dll"));
#else
    return data.filePath(QStringLiteral("libapp.so"));
#endif
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral(MOXA_COMPANY_NAME));
    QApplication::setApplicationName(QStringLiteral(MOXA_PRODUCT_NAME));
    QApplication::setApplicationVersion(QStringLiteral(MOXA_PRODUCT_VERSION));

    QLibrary library(appLibraryPath());
    if (!library.load()) {
        std::fprintf(stderr, "moxalune: cannot load %s: %s\n", qPrintable(library.fileName()),
                     qPrintable(library.errorString()));
        return 1;
    }
    auto abi = reinterpret_cast<MoxaAbiFn>(library.resolve(MOXA_ENTRY_ABI));
    auto registerPlatform = reinterpret_cast<MoxaRegisterPlatformFn>(library.resolve(MOXA_ENTRY_REGISTER));
    auto start = reinterpret_cast<MoxaStartFn>(library.resolve(MOXA_ENTRY_START));
    if (!abi || !registerPlatform || !start || abi() != MOXA_APP_ABI) {
        std::fprintf(stderr, "moxalune: %s is not a matching application library\n", qPrintable(library.fileName()));
        return 1;
    }

    const MoxaVersionBlock version{MOXA_COMPANY_NAME, MOXA_PRODUCT_NAME, MOXA_PRODUCT_VERSION};
    registerPlatform(&version);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Moxalune - Inventory & POS"));
    window.setGeometry(10, 10, 1366, 800);
    QWidget* root = start(&window, argc - 1, argv + 1);
    if (!root) return 1;
    window.setCentralWidget(root);
    window.showMaximized();
    const int code = app.exec();
    delete window.takeCentralWidget();  // the root view goes before the library that made it
    return code == 0 ? 0 : code;
}
