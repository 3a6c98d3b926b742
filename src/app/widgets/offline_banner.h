// A full-width warning band: the home shell shows it while the session came from the cache.
#pragma once

#include <QWidget>

class QLabel;

class OfflineBanner : public QWidget {
    Q_OBJECT
public:
    explicit OfflineBanner(const QString& message, QWidget* parent = nullptr);

    static inline const QColor kBackground{0xFF, 0xF4, 0xD6};
    static inline const QColor kForeground{0x8A, 0x5A, 0x00};

    QString message() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* message_;
};
