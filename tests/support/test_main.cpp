// Runs every registered test class of the executable. "--class Name" runs one class; the
// remaining arguments go to QTest as usual (function names, -v2, -o ...).
#include "platform/printing.h"
#include "test_registry.h"

#include <QTest>
#include <QThreadPool>
#include <cstring>
#include <iostream>

#ifdef MOXA_TEST_GUI
#include "app/core/api_client.h"
#include "kit/ui/image_loader.h"

#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    std::vector<char*> args;
    const char* only = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--class") == 0 && i + 1 < argc) {
            only = argv[++i];
            continue;
        }
        args.push_back(argv[i]);
    }
    int qtArgc = int(args.size());
    TestApplication app(qtArgc, args.data());
    // The libraries the client loads on first use are in the build's data folder.
    platform::setModuleDirOverride(QStringLiteral(MOXA_MODULE_DIR));
    // Pool threads stay until the end: one that expires while the leak check stops every thread
    // at exit can crash the checker.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
#ifdef MOXA_TEST_GUI
    // Pictures come as the program gets them.
    kit::ui::ImageLoader::setSource(api_client::pictureSource());
#endif
    int failed = 0;
    bool ran = false;
    for (const auto& test : kit_test::registeredTests()) {
        if (only && std::strcmp(only, test.name) != 0) continue;
        ran = true;
        auto object = test.make();
        failed += QTest::qExec(object.get(), int(args.size()), args.data());
    }
    QThreadPool::globalInstance()->waitForDone();  // no worker still at work while the process ends
    if (!ran) {
        std::cerr << "no test class matched\n";
        return 1;
    }
    return failed == 0 ? 0 : 1;
}
