/*
 * Tests the path from a receipt to a saved PDF: the file-name sanitiser, the name chosen for a
 * receipt, the save dialog wrapper and the low-level save call. The dialog tests drive a
 * FileDialogPdfShare by hand. share() returns a pending task and opens its dialog at once, so each
 * test reads dialog(), then accepts it, rejects it or destroys its parent. It then awaits the task
 * for the chosen path or an empty optional. initTestCase points assets at the bundle and
 * cleanupTestCase clears that override again.
 */
#include "app/pos/receipt_output.h"
#include "app/widgets/pdf_share_dialog.h"
#include "await.h"
#include "receipts_fixture.h"
#include "test_registry.h"

#include <QFileDialog>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace receipts_test;

namespace {

// Reads a whole file and gives an empty array when the file cannot be opened, so a file that was
// never written compares unequal to any expected content.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class PdfShareTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useBundleAssets(); }
    void cleanupTestCase() { assets::setDataDirOverride(QString()); }

    // Each row pairs an input with the expected safe name. Slashes, backslashes, control
    // characters and the characters Windows refuses each become one underscore, so "A\tB\nC"
    // followed by U+007F and U+0085 gives "A_B_C__". The ".." parts stay as text, and letters
    // outside ASCII are kept. Trailing dots and spaces go, and an empty or all-dot name becomes
    // "_". A reserved device name in any case gets a leading underscore, while "console" is left
    // alone. The long row shows the cap: 8 + 300 + 4 = 312 characters come back as 8 + 188 + 4 =
    // 200, with ".pdf" kept.
    void safeFileName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << u"receipt-R-000123.pdf"_qs << u"receipt-R-000123.pdf"_qs;
        QTest::newRow("slash") << u"receipt-INV/2026/7.pdf"_qs << u"receipt-INV_2026_7.pdf"_qs;
        QTest::newRow("climbing out") << u"receipt-../..\\boot.pdf"_qs << u"receipt-.._.._boot.pdf"_qs;
        QTest::newRow("control characters") << u"receipt-A\tB\nC\u007f\u0085.pdf"_qs << u"receipt-A_B_C__.pdf"_qs;
        QTest::newRow("refused by Windows") << u"receipt-a:b*c?d\"e<f>g|h.pdf"_qs << u"receipt-a_b_c_d_e_f_g_h.pdf"_qs;
        QTest::newRow("other letters stay") << u"receipt-Ñ-日本 №5.pdf"_qs << u"receipt-Ñ-日本 №5.pdf"_qs;
        QTest::newRow("trailing dots and spaces") << u"report. . "_qs << u"report"_qs;
        QTest::newRow("device name") << u"CON.pdf"_qs << u"_CON.pdf"_qs;
        QTest::newRow("device name in lower case") << u"lpt1"_qs << u"_lpt1"_qs;
        QTest::newRow("longer word is no device") << u"console.pdf"_qs << u"console.pdf"_qs;
        QTest::newRow("only dots") << u".."_qs << u"_"_qs;
        QTest::newRow("empty") << QString() << u"_"_qs;
        QTest::newRow("too long keeps its extension")
            << u"receipt-"_qs + QString(300, u'A') + u".pdf"_qs << u"receipt-"_qs + QString(188, u'A') + u".pdf"_qs;
    }
    void safeFileName() {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(platform::safeFileName(name), safe);
    }

    // The receipt number wins over the client reference. With neither, the name is "receipt-.pdf".
    // Slashes or backslashes in the number are replaced as the sanitiser does.
    void documentFileName_data() {
        QTest::addColumn<std::optional<QString>>("number");
        QTest::addColumn<std::optional<QString>>("reference");
        QTest::addColumn<QString>("name");
        QTest::newRow("receipt number") << std::optional<QString>(u"R-000123"_qs) << std::optional<QString>(u"WEB-1"_qs)
                                        << u"receipt-R-000123.pdf"_qs;
        QTest::newRow("client reference") << std::optional<QString>() << std::optional<QString>(u"OFF-AB12-0007"_qs)
                                          << u"receipt-OFF-AB12-0007.pdf"_qs;
        QTest::newRow("neither") << std::optional<QString>() << std::optional<QString>() << u"receipt-.pdf"_qs;
        QTest::newRow("separators in the number") << std::optional<QString>(u"INV/2026\\7"_qs) << std::optional<QString>()
                                                  << u"receipt-INV_2026_7.pdf"_qs;
    }
    // Starts from the sample receipt so only the two optional fields differ between rows.
    void documentFileName() {
        QFETCH(std::optional<QString>, number);
        QFETCH(std::optional<QString>, reference);
        QFETCH(QString, name);
        Receipt r = sample();
        r.receiptNumber = number;
        r.clientReference = reference;
        QCOMPARE(receipt_output::documentFileName(r), name);
    }

    // The dialog offers the safe name in the folder; accepting writes the PDF there, and the next
    // dialog starts in the folder last saved in.
    void dialogSavesWhereTheUserChose() {
        // Two folders let the test tell the starting folder from the one the user picks, which the
        // second dialog must remember.
        QTemporaryDir start, chosen;
        QWidget window;
        FileDialogPdfShare share(&window, start.path());
        // The name with a slash is passed on purpose: the dialog has to offer it already
        // sanitised, as "receipt-INV_7.pdf".
        auto task = share.share("%PDF-1.4 first", u"receipt-INV/7.pdf"_qs);
        QVERIFY(share.dialog());
        QCOMPARE(share.dialog()->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(share.dialog()->selectedFiles().value(0), QDir(start.path()).filePath(u"receipt-INV_7.pdf"_qs));

        const QString target = QDir(chosen.path()).filePath(u"receipt-INV_7.pdf"_qs);
        share.dialog()->selectFile(target);
        // The file dialog's own accept is not public, so the call goes through QDialog's public
        // accept, which reaches the file dialog's override virtually.
        static_cast<QDialog*>(share.dialog())->accept();
        // The task resolves only after the dialog closes. The awaited value is the full selected
        // path, and the bytes must be on disk by then.
        QCOMPARE(kit_test::await(std::move(task)), std::optional<QString>(target));
        QCOMPARE(fileBytes(target), QByteArray("%PDF-1.4 first"));

        // A second share from the same object opens its dialog in the folder of the last save, not
        // in the folder given to the constructor.
        auto next = share.share("%PDF-1.4 second", u"receipt-8.pdf"_qs);
        QVERIFY(share.dialog());
        QCOMPARE(share.dialog()->selectedFiles().value(0), QDir(chosen.path()).filePath(u"receipt-8.pdf"_qs));
        // Rejecting answers an empty optional and writes nothing, which the existence check below
        // confirms.
        share.dialog()->reject();
        QCOMPARE(kit_test::await(std::move(next)), std::optional<QString>());
        QVERIFY(!QFile::exists(QDir(chosen.path()).filePath(u"receipt-8.pdf"_qs)));
    }

    // Without a folder of its own the dialog opens in the user's Documents folder when there is
    // one, else in the home folder; never in the folder the program runs from.
    void dialogStartsInDocumentsOrHome_data() {
        QTest::addColumn<bool>("documentsExist");
        QTest::newRow("documents") << true;
        QTest::newRow("no documents") << false;
    }
    void dialogStartsInDocumentsOrHome() {
        QFETCH(bool, documentsExist);
        // HOME and XDG_CONFIG_HOME are pointed at fresh temporary folders so the result does not
        // depend on the machine's own Documents folder.
        QTemporaryDir home, config;
        const QByteArray homeBefore = qgetenv("HOME"), configBefore = qgetenv("XDG_CONFIG_HOME");
        const bool configWasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        const QString workingBefore = QDir::currentPath();
        // The guard restores the environment and the working folder even when a QVERIFY below
        // returns early, so later tests see the settings they started with.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", homeBefore);
            if (configWasSet) qputenv("XDG_CONFIG_HOME", configBefore);
            else qunsetenv("XDG_CONFIG_HOME");
            QDir::setCurrent(workingBefore);
        });
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));  // no user-dirs file: Documents is ~/Documents
        const QString documents = QDir(home.path()).filePath(u"Documents"_qs);
        // Documents is only created in the first row; in the second row the dialog has to fall
        // back to the home folder.
        if (documentsExist) QVERIFY(QDir().mkpath(documents));
        // The working folder is moved to a folder that is neither candidate, so a dialog opening
        // there would fail both comparisons.
        QVERIFY(QDir::setCurrent(config.path()));  // the working folder is never offered

        QWidget window;
        // No start folder is given, which leaves the dialog to choose its own.
        FileDialogPdfShare share(&window);
        auto task = share.share("%PDF-1.4", u"receipt-9.pdf"_qs);
        QVERIFY(share.dialog());
        const QString folder = documentsExist ? documents : home.path();
        QCOMPARE(share.dialog()->selectedFiles().value(0), QDir(folder).filePath(u"receipt-9.pdf"_qs));
        // Checks the dialog's directory as well as its selection, since a selected path could name
        // a folder other than the one shown.
        QCOMPARE(share.dialog()->directory().absolutePath(), QDir(folder).absolutePath());
        share.dialog()->reject();
        QCOMPARE(kit_test::await(std::move(task)), std::optional<QString>());
    }

    // Destroying the parent window while the dialog is open must finish the task with an empty
    // optional rather than leave it pending forever.
    void dialogGoneWithItsWindowAnswersNone() {
        QTemporaryDir start;
        auto window = std::make_unique<QWidget>();
        FileDialogPdfShare share(window.get(), start.path());
        auto task = share.share("%PDF-1.4", u"receipt-1.pdf"_qs);
        window.reset();
        QCOMPARE(kit_test::await(std::move(task)), std::optional<QString>());
    }

    // A plain file named "not-a-folder" blocks the path, so saving to "not-a-folder/receipt-1.pdf"
    // cannot succeed. The error has to be a PdfShareError whose text is a sentence meant for the
    // user.
    void saveFailureIsASentence() {
        QTemporaryDir dir;
        const QString blocker = dir.filePath(u"not-a-folder"_qs);
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const auto error = kit_test::awaitError(platform::savePdf(blocker + u"/receipt-1.pdf"_qs, "%PDF"));
        QVERIFY(isError<platform::PdfShareError>(error));
        QCOMPARE(kit::errorText(error), u"The receipt could not be saved there. Choose another folder and try again."_qs);
    }
};


MOXA_TEST(PdfShareTest);
#include "tst_pdf_share.moc"
