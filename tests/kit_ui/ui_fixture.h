// A shown window whose content is an overlay host, and small pages to put in it.
#pragma once

#include "kit/nav/navigator.h"
#include "kit/nav/router.h"
#include "kit/overlay/overlay_host.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>

namespace kit_ui_test {

// Owns a top-level window whose only content is an OverlayHost with no margins, so the host fills
// the window. The constructor shows the window and waits until it is exposed and active; if either
// wait fails, the QVERIFY records a failure and leaves the constructor early.
class Screen {
public:
    explicit Screen(QSize size = {900, 640}) : window_(std::make_unique<QWidget>()) {
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        host_ = new kit::OverlayHost(window_.get());
        layout->addWidget(host_);
        window_->resize(size);
        window_->show();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    }
    ~Screen() {
        // Deleting the window also deletes the host and every page in it. The flush then runs
        // objects queued with deleteLater, so none of them outlive the test.
        window_.reset();
        flushDeletes();
    }

    QWidget* window() const { return window_.get(); }
    kit::OverlayHost* host() const { return host_; }

    // Runs pending deferred deletes now. Tests call it before checking that a QPointer has gone
    // null.
    static void flushDeletes() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

private:
    std::unique_ptr<QWidget> window_;
    kit::OverlayHost* host_ = nullptr;
};

// A page with a title and a button; the button runs onPress.
class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(const QString& name, QWidget* parent = nullptr) : QWidget(parent) {
        // The objectName is the name given; router tests compare it to locations.
        setObjectName(name);
        setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(this);
        title = new QLabel(name, this);
        button = new QPushButton(name + QStringLiteral(" action"), this);
        layout->addWidget(title);
        layout->addWidget(button);
        layout->addStretch();
        // Every click is counted, and onPress only runs when one has been set.
        connect(button, &QPushButton::clicked, this, [this] {
            ++presses;
            if (onPress) onPress();
        });
    }
    QLabel* title;
    QPushButton* button;
    int presses = 0;
    std::function<void()> onPress;
};

// The content of a question: a field and "Confirm" (answers 42) and "Cancel" (dismisses).
class Question : public QWidget {
    Q_OBJECT
public:
    explicit Question(const QString& title = QStringLiteral("Question"), QWidget* parent = nullptr)
        : QWidget(parent) {
        // A fixed objectName whatever the title, so the test can find it by name.
        setObjectName(QStringLiteral("question"));
        setWindowTitle(title);
        auto* layout = new QVBoxLayout(this);
        auto* heading = new QLabel(title, this);
        field = new QLineEdit(this);
        field->setAccessibleName(QStringLiteral("Amount"));
        auto* row = new QHBoxLayout;
        cancel = new QPushButton(QStringLiteral("Cancel"), this);
        confirm = new QPushButton(QStringLiteral("Confirm"), this);
        row->addStretch();
        row->addWidget(cancel);
        row->addWidget(confirm);
        layout->addWidget(heading);
        layout->addWidget(field);
        layout->addLayout(row);
        layout->addStretch();
    }
    QLineEdit* field;
    QPushButton* cancel;
    QPushButton* confirm;
};

// A shell with a rail of one button beside its navigator.
class TestShell : public kit::Shell {
    Q_OBJECT
public:
    explicit TestShell(QWidget* parent = nullptr) : kit::Shell(parent) {
        setObjectName(QStringLiteral("shell"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        rail = new QPushButton(QStringLiteral("Rail"), this);
        // The rail has a fixed width and the navigator gets stretch 1, so the page area is the
        // rest of the shell's width.
        rail->setFixedWidth(120);
        layout->addWidget(rail);
        layout->addWidget(navigator(), 1);
    }
    QPushButton* rail;
    QStringList seen;  // every location the shell was told about

protected:
    // Records the full uri, query included, for each location the router reports.
    void locationChanged(const kit::RouteMatch& location) override { seen << location.uri(); }
};

}  // namespace kit_ui_test
