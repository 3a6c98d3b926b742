// The stock takes area's reads of a whole stock take from the service.
#pragma once

#include "app/core/api_client.h"
#include "app/inventory/models.h"

#include <QCoroTask>
#include <memory>

namespace stock_takes_client {

// GET "inventory/stock-takes/" + id: the answer's "stock_take". A stock take of everything holds a
// line for every product of the branch, so its answer is read as the till's catalogue is: parsed as
// it arrives, off the GUI thread and within the client's limit, and the record is read in a worker.
// Fails with ApiException, or with kit::RecordError when the record does not read.
QCoro::Task<StockTake> fetchTake(std::shared_ptr<ApiClient> api, qint64 id);

}  // namespace stock_takes_client
