/*
 * Gives page tests their shared setup. The constructor serves the given "me" answer, starts the
 * app fixture and waits for a session, then shows a window filled by an overlay host. Helpers read
 * labels, section cards, requests and the current message. Time moves by advancing the fake clock
 * and then settling. Teardown destroys the window, flushes deferred deletes and only then runs the
 * registered callbacks, so services given with provide outlive the widgets that may use them.
 */
#include "page_fixture.h"

#include "app/screens/scanner_screen.h"
#include "app/widgets/section_card.h"
#include "app_look.h"
#include "await.h"
#include "kit/overlay/messages.h"
#include "snapshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace kit_test {

boost::json::object meWithPermissions(std::initializer_list<const char*> permissions, const char* currency, qint64 branch) {
    auto me = meAnswer("Ada", branch);
    boost::json::array list;
    for (const char* p : permissions) list.emplace_back(p);
    me["permissions"] = std::move(list);
    // With a null currency the field stays as meAnswer set it; as_object throws if "business" is
    // not an object.
    if (currency) me["business"].as_object()["currency_symbol"] = currency;
    return me;
}

void scanCode(ScannerScreen* scanner, const QString& code) {
    // Types into the first line edit found under the scanner page.
    auto* field = scanner->findChild<QLineEdit*>();
    QTest::keyClicks(field, code);
    QTest::keyClick(field, Qt::Key_Return);
}

QStringList visibleTexts(QWidget* root) {
    QStringList texts;
    for (auto* label : root->findChildren<QLabel*>()) {
        // Visibility is judged against the window, so a label hidden by any ancestor is skipped
        // even before the window shows.
        if (label->isVisibleTo(root->window()) && !label->text().isEmpty()) texts << label->text();
    }
    return texts;
}

QStringList sectionTitles(QWidget* page) {
    QStringList titles;
    for (auto* card : page->findChildren<SectionCard*>()) {
        if (card->isVisibleTo(page) && card->titleLabel()) titles << card->titleLabel()->text();
    }
    return titles;
}

QStringList sectionRows(QWidget* page, const QString& title) {
    for (auto* card : page->findChildren<SectionCard*>()) {
        if (!card->titleLabel() || card->titleLabel()->text() != title) continue;
        QStringList rows;
        // Only direct children of the card's content count as rows, so widgets nested inside a row
        // add nothing.
        for (auto* w : card->child()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (w->isVisibleTo(page)) rows << w->accessibleName();
        }
        return rows;
    }
    return {};
}

PageFixture::PageFixture(boost::json::object me, QSize size, bool dark) {
    useAppDataDir();
    loadAppIconFont();
    setDark(dark);
    app.signedInBefore(false);
    app.service.on("GET", QStringLiteral("me"), Answer::json(200, me));
    app.start();
    // Sign-in and exposure are recorded rather than asserted, so each test checks them itself.
    signedIn = app.waitFor([this] { return app.session() != nullptr; });

    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    host = new kit::OverlayHost(window.get());
    layout->addWidget(host);
    window->resize(size);
    window->show();
    window->activateWindow();
    exposed = QTest::qWaitForWindowExposed(window.get());
}

PageFixture::~PageFixture() {
    // The window goes first so its pages are gone before teardown callbacks reset services they
    // may hold.
    window.reset();
    flushDeletes();
    for (auto& fn : teardown_) fn();
}

void PageFixture::setDark(bool dark) { applyAppTheme(dark); }

void PageFixture::pass(int ms) {
    app.clock.advance(ms);
    settle();
}

bool PageFixture::waitForRequests(const char* method, const QString& route, int n) {
    return waitFor([&] { return count(method, route) >= n; });
}

QString PageFixture::lastBody(const char* method, const QString& route) {
    const auto sent = app.service.requests(method, route);
    return sent.isEmpty() ? QString() : QString::fromUtf8(sent.last().body);
}

// Registers a route answering an empty object, sends one request and awaits it for up to 20 s; any
// exception counts as no answer. True only when it was answered and the service saw exactly one
// more request.
bool PageFixture::settleAnswers() {
    const QString route = QStringLiteral("test/settled");
    app.service.on("GET", route, Answer::json(200, boost::json::object{}));
    const int before = count("GET", route);
    bool answered = false;
    try {
        kit_test::await(app.api->get(route), 20000);
        answered = true;
    } catch (...) {
    }
    settle();
    return answered && count("GET", route) == before + 1;
}

QWidget* PageFixture::find(const QString& name) { return findByName(window.get(), name); }

bool PageFixture::press(const QString& name) {
    const bool pressed = kit_test::press(window.get(), name);
    QCoreApplication::processEvents();
    return pressed;
}

QString PageFixture::toast() const {
    auto* bar = host->messages()->current();
    return bar ? bar->text() : QString();
}

bool PageFixture::waitForToast(const QString& text) {
    int advanced = 0;
    return waitFor([&] {
        const QString shown = toast();
        if (shown == text) return true;
        // While another message shows, the clock moves 20 ms per check, at most 5000 ms in all
        // (250 steps); with no message shown, time stands still.
        if (!shown.isEmpty() && advanced < 5000) {
            app.clock.advance(20);
            advanced += 20;
        }
        return false;
    });
}

void PageFixture::flushDeletes() {
    // Pending deleteLater deletions are sent explicitly, then the loop runs once more for anything
    // those deletions post.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace kit_test
