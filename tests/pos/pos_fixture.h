// Shared fixtures of the till tests: the sample catalogue, JSON from text, outbox versions.
#pragma once

#include "app/pos/catalog.h"
#include "app/pos/till_store.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace pos_test {

// A file of tests/pos/data, without its final line break.
QByteArray readData(const QString& name);
boost::json::object object(const char* json);
// The sample catalogue answer (data/till_catalog.json), optionally edited before it is read.
boost::json::object catalogJson();
std::shared_ptr<Catalog> catalog(const std::function<void(boost::json::object&)>& edit = {});

// Version n of a test outbox: 1 + n % 40 entries, each naming n, with fixed times.
std::vector<OutboxEntry> outboxVersion(int n);
QByteArray outboxBytes(int n);

}  // namespace pos_test
