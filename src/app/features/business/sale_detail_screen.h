// One sale's detail.
#pragma once

#include "kit/container/container.h"

#include <QWidget>

// A stand-in page: the title and the sale's id; the sale detail replaces it.
class SaleDetailScreen : public QWidget {
    Q_OBJECT
public:
    SaleDetailScreen(kit::Container& container, qint64 saleId, QWidget* parent = nullptr);

    qint64 saleId() const { return saleId_; }

private:
    qint64 saleId_;
};
