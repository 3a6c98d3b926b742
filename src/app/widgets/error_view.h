// What a screen shows while nothing has loaded and the load failed: an offline or error sign, a
// title, the failure's text and "Try again".
#pragma once

#include <QWidget>
#include <exception>
#include <functional>

class QLabel;
class QPushButton;

class ErrorView : public QWidget {
    Q_OBJECT
public:
    // Wide enough for a sentence or two; the message wraps within it.
    static constexpr int kColumnWidth = 420;

    ErrorView(std::exception_ptr error, std::function<void()> onRetry, QWidget* parent = nullptr);

    // The service could not be reached: an ApiException without a status (also behind a
    // provider's wrapper).
    static bool isOffline(std::exception_ptr error);

    bool offline() const { return offline_; }
    QString title() const;
    QString message() const;
    QPushButton* retryButton() const { return retry_; }

private:
    void restyle();

    bool offline_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* message_;
    QPushButton* retry_;
};
