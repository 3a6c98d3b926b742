// A PDF sharing service that records what it was handed (the offered name and the bytes) instead
// of asking where to save, and answers as the test says.
#pragma once

#include "platform/pdf_share.h"

#include <QStringList>

namespace kit_test {

class FakePdfShare final : public platform::PdfShare {
public:
    QCoro::Task<std::optional<QString>> share(QByteArray pdf, QString fileName) override {
        names.append(fileName);
        last = pdf;
        if (fails) throw platform::PdfShareError(QStringLiteral("The file could not be saved."));
        co_return QStringLiteral("/tmp/") + fileName;
    }
    QStringList names;
    QByteArray last;
    bool fails = false;
};

}  // namespace kit_test
