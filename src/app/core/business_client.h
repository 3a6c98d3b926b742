// The business's own settings on the service that the till changes: the logo its receipts print.
#pragma once

#include "app/core/area_client.h"

#include <QString>

class BusinessClient : public AreaClient {
public:
    using AreaClient::AreaClient;

    // PUT "business/receipt-logo" with {"receipt_logo": key}. The session carries the choice: the
    // caller refreshes it.
    QCoro::Task<> setReceiptLogo(QString key) const;
};
