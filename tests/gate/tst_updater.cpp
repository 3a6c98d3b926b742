/*
 * Tests the update download, from the announcement to starting the setup program, by running
 * runUpdate against a local download server and a fake process starter. UpdaterFixture points
 * TMPDIR at a temporary folder so the setup file lands where the test can inspect it, and it
 * serves a fixed body. It keeps the running update task, so a case that fails part-way is still
 * drained in the destructor. Cases check progress text, removal of the file after a failure or
 * cancel, refusals for missing or non-https addresses, the request's headers, a failed start,
 * pending count saves before the setup starts, the setup file name, and the update-required gate.
 * app_closing::reset runs at both ends of each fixture because a finished update closes the
 * window.
 */
#include "app/app_closing.h"
#include "app/core/app_update.h"
#include "app/core/app_updater.h"
#include "app/features/auth/gate_screens.h"
#ifndef Q_MOC_RUN  // moc 6.4 cannot read <coroutine>, which these bring
#include "app/inventory/count_saves.h"
#include "app/inventory/pending_counts.h"
#endif
#include "app/widgets/update_progress_dialog.h"
#include "await.h"
#include "download_server.h"
#include "gate_fixture.h"
#include "kit/async/pending_saves.h"
#include "kit/overlay/messages.h"
#include "snapshot.h"
#include "test_registry.h"
#include "update_addresses.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// Each case builds its own UpdaterFixture; downloadAddresses takes its rows from
// kit_test::updateAddressRows.
class UpdaterTest : public QObject {
    Q_OBJECT
private slots:
    void progressWhileDownloading_data();
    void progressWhileDownloading();
    void failureDeletesTheFile_data();
    void failureDeletesTheFile();
    void cancelLeavesNothing();
    void nothingToDownload_data();
    void nothingToDownload();
    void downloadAddresses_data() { kit_test::updateAddressRows(); }
    void downloadAddresses();
    void programThatCannotStart();
    void pendingSavesGoFirst_data();
    void pendingSavesGoFirst();
    void setupFileName_data();
    void setupFileName();
    void updateRequiredScreen();
};

namespace {

// The updater on a page of the window, with the temporary folder pointed at a folder of its own.
struct UpdaterFixture : gate_test::GateFixture {
    // Removed with the fixture, taking any downloaded setup file with it.
    QTemporaryDir temp;
    // Read before the constructor changes TMPDIR, so the destructor can restore it or unset it.
    QByteArray oldTemp = qgetenv("TMPDIR");
    gate_test::DownloadServer server;
    // Holds the update task between run and finish; still set in the destructor only when a case
    // stopped before finish.
    std::optional<QCoro::Task<>> running;

    UpdaterFixture() {
        // An earlier case may have ended the program; clearing that state lets this window show.
        app_closing::reset();
        qputenv("TMPDIR", temp.path().toUtf8());
        // 262144 bytes, so holding after a half or a quarter leaves a visible part still to come.
        server.body.resize(256 * 1024);
        // Each byte depends on its position, so the final byte-for-byte comparison notices dropped
        // or reordered data.
        for (qsizetype i = 0; i < server.body.size(); ++i) server.body[i] = char(i * 7 + i / 251);
        start();
        show();
    }
    ~UpdaterFixture() {
        if (running) {
            // A case that failed half-way: let the download end so nothing outlives the fixture.
            server.release();
            try {
                // Lets the task end, with an error if it must; catching the timeout keeps that
                // exception from leaving the destructor.
                kit_test::awaitError(std::move(*running));
            } catch (const kit_test::AwaitTimeout&) {
                qWarning("the update did not end");
            }
        }
        app_closing::reset();  // the next case's window opens again
        // A null value means TMPDIR was not set before, so it is unset again rather than set to an
        // empty value.
        if (oldTemp.isNull()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", oldTemp);
    }

    // The announcement most cases use; its windowsVersion 2.1.0 gives the file name that target()
    // expects.
    LatestApp latest(const QString& url) const {
        LatestApp app;
        app.version = QStringLiteral("2.1.0");
        app.build = 31;
        app.windowsVersion = QStringLiteral("2.1.0");
        app.windowsUrl = url;
        return app;
    }
    QString target() const { return QDir(temp.path()).filePath(QStringLiteral("Moxalune-Setup-2.1.0.exe")); }

    // Starts the update without waiting for it; the task moves on as events are pumped.
    void run(std::optional<LatestApp> app) { running.emplace(update_progress_dialog::runUpdate(page, std::move(app))); }
    void finish() {
        // Moved out first, so the destructor finds nothing left to drain.
        auto task = std::move(*running);
        running.reset();
        kit_test::await(std::move(task));
    }
    UpdateProgressDialog* dialog() { return window.findChild<UpdateProgressDialog*>(); }
    QString status() {
        auto* d = dialog();
        return d ? d->status()->text() : QString();
    }
    QString message() {
        auto* bar = host->messages()->current();
        return bar ? bar->text() : QString();
    }
    bool dialogGone() {
        // Pumping for 300 ms and then delivering deferred deletions lets a dialog scheduled for
        // deletion go before findChild looks for it.
        pump(300);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dialog() == nullptr;
    }
};

}  // namespace

void UpdaterTest::progressWhileDownloading_data() {
    QTest::addColumn<bool>("withLength");
    QTest::addColumn<QString>("midway");
    // With a length the status shows a percentage; without one it keeps the starting text and the
    // bar has no maximum.
    QTest::newRow("with a content length") << true << QStringLiteral("50%");
    QTest::newRow("without a content length") << false << QStringLiteral("Starting…");
}

void UpdaterTest::progressWhileDownloading() {
    QFETCH(bool, withLength);
    QFETCH(QString, midway);
    UpdaterFixture f;
    f.server.withLength = withLength;
    // The server stops after half the body until release, freezing the download in the middle.
    f.server.holdAfter = f.server.body.size() / 2;
    f.app.api->setToken(QStringLiteral("secret-token"));  // signed in: still never sent with the download
    f.run(f.latest(f.server.url()));

    QVERIFY(f.dialog());
    QCOMPARE(f.dialog()->windowTitle(), QStringLiteral("Downloading Moxalune 2.1.0"));
    QCOMPARE(f.status(), QStringLiteral("Starting…"));
    // Half of the file has come (less what the file still buffers).
    QVERIFY(kit_test::pumpUntil([&] { return QFileInfo(f.target()).size() >= f.server.body.size() / 4; }));
    QVERIFY(kit_test::pumpUntil([&] { return f.status() == midway; }));
    QCOMPARE(f.dialog()->bar()->maximum() > 0, withLength);  // moving without a value until the size is known
    // A tap outside and Esc leave the dialog where it is.
    kit_test::clickAt(&f.window, QPoint(5, 5));
    QTest::keyClick(f.dialog()->cancelButton(), Qt::Key_Escape);
    QVERIFY(f.dialog());
    // Nothing starts while the file is incomplete.
    QVERIFY(f.processes->started.isEmpty());

    f.server.release();
    f.finish();
    // The fake starter receives the path with native separators.
    QCOMPARE(f.processes->started, QStringList{QDir::toNativeSeparators(f.target())});
    QVERIFY(!f.window.isVisible());  // the program ends: its window closed
    QFile file(f.target());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), f.server.body);
    // Exactly one request, and its head carries neither the API token nor its authorization or
    // branch headers.
    QCOMPARE(f.server.heads.size(), 1);
    const QByteArray head = f.server.heads.first().toLower();
    QVERIFY(head.startsWith("get /setup.exe http/1.1"));
    QVERIFY(!head.contains("authorization"));
    QVERIFY(!head.contains("secret-token"));
    QVERIFY(!head.contains("x-branch-id"));
    QVERIFY(f.dialogGone());
    QVERIFY(f.message().isEmpty());
}

void UpdaterTest::failureDeletesTheFile_data() {
    QTest::addColumn<bool>("cut");
    QTest::addColumn<int>("status");
    // A cut after a third of the body, or a 404 before any body; either way the earlier file of
    // that name is gone and nothing starts.
    QTest::newRow("connection cut part-way") << true << 200;
    QTest::newRow("not found") << false << 404;
}

void UpdaterTest::failureDeletesTheFile() {
    QFETCH(bool, cut);
    QFETCH(int, status);
    UpdaterFixture f;
    QFile old(f.target());  // an earlier file of that name is overwritten, here by nothing
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old setup");
    old.close();
    if (cut) f.server.cutAfter = f.server.body.size() / 3;
    f.server.status = status;
    f.run(f.latest(f.server.url()));
    f.finish();
    QVERIFY(!QFileInfo::exists(f.target()));
    QCOMPARE(f.message(), QStringLiteral("The download did not finish. Check your internet and try again."));
    QVERIFY(f.processes->started.isEmpty());
    // After a failure the program stays open, unlike after a successful update.
    QVERIFY(f.window.isVisible());
    QVERIFY(f.dialogGone());
}

void UpdaterTest::cancelLeavesNothing() {
    UpdaterFixture f;
    // The server pauses after a quarter; waiting for a non-empty file makes sure Cancel comes
    // while part of the data is written.
    f.server.holdAfter = f.server.body.size() / 4;
    f.run(f.latest(f.server.url()));
    QVERIFY(kit_test::pumpUntil([&] { return QFileInfo(f.target()).size() > 0; }));
    QVERIFY(kit_test::press(&f.window, QStringLiteral("Cancel")));
    f.finish();
    QVERIFY(!QFileInfo::exists(f.target()));
    // Cancelling shows no message, unlike a failed download.
    QVERIFY(f.message().isEmpty());
    QVERIFY(f.processes->started.isEmpty());
    QVERIFY(f.window.isVisible());
    QVERIFY(f.dialogGone());
}

void UpdaterTest::nothingToDownload_data() {
    QTest::addColumn<int>("kind");  // 0 none announced, 1 no Windows address, 2 a plain http address
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing announced") << 0 << QStringLiteral("No update is available to download right now.");
    QTest::newRow("no Windows address") << 1 << QStringLiteral("No update is available to download right now.");
    QTest::newRow("not over https")
        << 2 << QStringLiteral("This update is not offered over a secure connection, so it was not downloaded.");
}

void UpdaterTest::nothingToDownload() {
    QFETCH(int, kind);
    QFETCH(QString, message);
    UpdaterFixture f;
    std::optional<LatestApp> app;
    if (kind == 1) {
        // A complete announcement with only windowsUrl removed.
        app = f.latest(QString());
        app->windowsUrl.reset();
    } else if (kind == 2) {
        // The same server with the scheme changed to http: refused before any request, so heads
        // stays empty.
        app = f.latest(f.server.url().replace(QStringLiteral("https:"), QStringLiteral("http:")));
    }
    f.run(app);
    f.finish();
    QCOMPARE(f.message(), message);
    // No dialog opens for any of these refusals.
    QVERIFY(!f.dialog());
    QVERIFY(f.server.heads.isEmpty());
    QVERIFY(!QFileInfo::exists(f.target()));
    QVERIFY(f.processes->started.isEmpty());
}

// Downloaded and started only from where an update counts as available.
void UpdaterTest::downloadAddresses() {
    QFETCH(QString, address);
    QFETCH(bool, secure);
    UpdaterFixture f;
    // Each row's address pattern is filled with this server's host and port, so the secure rows
    // really download from it.
    f.run(f.latest(kit_test::updateAddress(address, QStringLiteral("127.0.0.1:") + QString::number(f.server.serverPort()))));
    f.finish();
    if (secure) {
        QCOMPARE(f.server.heads.size(), 1);
        QCOMPARE(f.processes->started, QStringList{QDir::toNativeSeparators(f.target())});
        QVERIFY(f.message().isEmpty());
    } else {
        QCOMPARE(f.message(), QStringLiteral("This update is not offered over a secure connection, so it was not downloaded."));
        QVERIFY(f.server.heads.isEmpty());
        QVERIFY(f.processes->started.isEmpty());
        QVERIFY(!QFileInfo::exists(f.target()));
    }
}

void UpdaterTest::programThatCannotStart() {
    UpdaterFixture f;
    // The fake starter reports failure; the program shows a message and keeps its window.
    f.processes->starts = false;
    f.run(f.latest(f.server.url()));
    f.finish();
    QCOMPARE(f.message(), QStringLiteral("The downloaded update could not be started."));
    QVERIFY(f.window.isVisible());
}

// A count waiting when the update is ready goes first, under "Saving…": the setup program starts
// only once it was sent, and the program then ends. When the setup cannot start, the cover goes
// and the program goes on, its count sent all the same. A signal meanwhile cancels the update.
void UpdaterTest::pendingSavesGoFirst_data() {
    QTest::addColumn<bool>("starts");
    QTest::addColumn<bool>("signalled");  // the system asks the program to end while the count goes
    QTest::newRow("the setup starts: the program ends") << true << false;
    QTest::newRow("the setup cannot start: the program goes on") << false << false;
    QTest::newRow("a signal during the saves: the update is cancelled, the program ends") << true << true;
}

void UpdaterTest::pendingSavesGoFirst() {
    QFETCH(bool, starts);
    QFETCH(bool, signalled);
    UpdaterFixture f;
    f.processes->starts = starts;
    // Stock take 5 with a single line for item 11, served for GET so CountSaves can open it.
    boost::json::array lines{{{"id", 11}, {"name", "Cola 50cl"}, {"unit", "pcs"}, {"expected", 10}}};
    const boost::json::object take{{"id", 5}, {"reference", "ST-0005"}, {"status", "counting"}, {"lines", lines}};
    f.app.service.on("GET", QStringLiteral("inventory/stock-takes/5"), kit_test::Answer::json(200, {{"stock_take", take}}));
    auto hold = kit_test::Hold::make();
    const QString counts = QStringLiteral("inventory/stock-takes/5/counts");
    // The PUT of the counts is answered only when hold is released, which keeps the save pending
    // during the update.
    f.app.service.on("PUT", counts, kit_test::Answer::json(200, boost::json::object{}).heldBy(hold));
    auto saves = CountSaves::make(f.app.api, std::make_shared<PendingCounts>(f.temp.filePath(QStringLiteral("till"))), 5,
                                  KeptOwner{kept_owner::normalServer(f.app.api->serverUrl()), 3, 1, 7});
    QVERIFY(!kit_test::await(saves->open()).failure);
    // Counting 7 of the first line and noting item 11 as changed leaves a save waiting to be sent.
    saves->count()->setCount(saves->count()->take().lines[0], 7);
    saves->noteChanged(11);
    // A control of the page below, pressed the way a screen reader presses it: with no event (the
    // button shows pressed at once and clicks a moment later).
    auto* below = new QPushButton(QStringLiteral("Below"), &f.window);
    below->show();
    int presses = 0;
    QObject::connect(below, &QPushButton::clicked, [&] { ++presses; });
    const auto pressBelow = [below] {
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(below);
        if (button && button->actionInterface()) button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };

    f.run(f.latest(f.server.url()));
    // The PUT arriving means the download finished and saving began; at that point the cover is up
    // and no setup has started.
    QVERIFY(hold->waitForRequest());  // downloaded; now the count goes
    QVERIFY(app_closing::cover() && app_closing::cover()->isVisible());
    QVERIFY(f.processes->started.isEmpty());
    pressBelow();
    // The cover keeps the press from reaching the button, so it is not even shown pressed.
    QVERIFY(!below->isDown());
    // As the window program does for SIGTERM: it ends once what waits is saved, and no setup
    // program starts behind the user's back.
    if (signalled) QVERIFY(!app_closing::sessionEnding(&f.window));
    hold->release();
    f.finish();
    QCOMPARE(f.processes->started, starts && !signalled ? QStringList{QDir::toNativeSeparators(f.target())} : QStringList());
    // The count is sent exactly once in every row, whether or not the setup started.
    QCOMPARE(f.app.service.count("PUT", counts), 1);
    QVERIFY(!saves->waiting());
    // The window closes whenever starts is true, including the signalled row where no setup
    // starts.
    QCOMPARE(f.window.isVisible(), !starts);
    if (!starts) {
        QCOMPARE(f.message(), QStringLiteral("The downloaded update could not be started."));
        QVERIFY(kit_test::pumpUntil([] { return !app_closing::cover(); }));
        QVERIFY(!kit::pendingSaves().ending());  // pages save as they go again
        pressBelow();
        // Once the cover has gone, the press reaches the button and it clicks.
        QVERIFY(kit_test::pumpUntil([&] { return presses == 1; }));
    }
}

void UpdaterTest::setupFileName_data() {
    QTest::addColumn<QString>("windowsVersion");  // "-": none
    QTest::addColumn<QString>("file");
    QTest::newRow("the Windows version") << QStringLiteral("2.1.0+31") << QStringLiteral("Moxalune-Setup-2.1.0+31.exe");
    // Without a Windows version, the published 2.0.0 names the file.
    QTest::newRow("no Windows version: the published one") << QStringLiteral("-") << QStringLiteral("Moxalune-Setup-2.0.0.exe");
    // Backslashes and slashes become underscores, so the name stays a single file directly in the
    // temporary folder.
    QTest::newRow("a version that names a path") << QStringLiteral("..\\..\\Startup/evil")
                                                 << QStringLiteral("Moxalune-Setup-.._.._Startup_evil.exe");
}

void UpdaterTest::setupFileName() {
    QFETCH(QString, windowsVersion);
    QFETCH(QString, file);
    QTemporaryDir temp;
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // setupPath is computed while TMPDIR points at a fresh folder; the last check shows the file
    // is placed directly in it.
    qputenv("TMPDIR", temp.path().toUtf8());
    LatestApp app;
    app.version = QStringLiteral("2.0.0");
    if (windowsVersion != u"-") app.windowsVersion = windowsVersion;
    const QString path = AppUpdater::setupPath(app);
    qputenv("TMPDIR", oldTemp);
    QCOMPARE(QFileInfo(path).fileName(), file);
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(temp.path()).absoluteFilePath());
}

void UpdaterTest::updateRequiredScreen() {
    UpdaterFixture f;
    auto* screen = new UpdateRequiredScreen(f.container());
    // Installs the screen as the update gate, shown over the page.
    f.host->setGate(kit::Gate::Update, screen);
    f.pump();
    QVERIFY(kit_test::findByName(&f.window, QStringLiteral("Please update the app")));
    QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("updateText"))->text(),
             QStringLiteral("This version of Moxalune is no longer supported. Update it to keep selling and syncing."));
    // The Update now button takes the keyboard when the gate opens.
    QCOMPARE(f.window.focusWidget(), screen->updateButton());

    // Nothing announced: only the message, shown above the gate.
    QVERIFY(kit_test::press(&f.window, QStringLiteral("Update now")));
    f.pump();
    // The gate has its own overlay host, so its message shows above the gate instead of beneath
    // it.
    auto* inner = screen->findChild<kit::OverlayHost*>();
    QVERIFY(inner && inner->messages()->current());
    QCOMPARE(inner->messages()->current()->text(), QStringLiteral("No update is available to download right now."));
    QVERIFY(kit_test::findByName(&f.window, QStringLiteral("kitMessage")) == inner->messages()->current());

    // Announced: the version of the moment of the press is downloaded, in a dialog above the gate.
    f.container().notifier(app_update::latestAppProvider).set(f.latest(f.server.url()));
    f.server.holdAfter = f.server.body.size() / 2;
    QVERIFY(kit_test::press(&f.window, QStringLiteral("Update now")));
    QVERIFY(kit_test::pumpUntil([&] { return screen->findChild<UpdateProgressDialog*>() != nullptr; }));
    // The button stays disabled while the download runs, so a second press cannot start another.
    QVERIFY(!screen->updateButton()->isEnabled());
    auto* cancel = screen->findChild<UpdateProgressDialog*>()->cancelButton();
    QCOMPARE(f.window.childAt(cancel->mapTo(&f.window, cancel->rect().center())), cancel);  // nothing lies over it
    QVERIFY(kit_test::pumpUntil([&] { return QFileInfo(f.target()).size() > 0; }));
    f.server.release();
    // Success closes the window here too, and the setup program at target() is started.
    QVERIFY(kit_test::pumpUntil([&] { return !f.window.isVisible(); }));
    QCOMPARE(f.processes->started, QStringList{QDir::toNativeSeparators(f.target())});
}

MOXA_TEST(UpdaterTest);
#include "tst_updater.moc"
