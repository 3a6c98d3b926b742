// The addresses an update may be announced with, one table for both readers of it: whether an
// update counts as available, and whether the updater downloads it. Only https to a host is taken.
// "%1" stands for the host (and port) the test serves.
#pragma once

#include <QString>
#include <QTest>

namespace kit_test {

inline void updateAddressRows() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("secure");
    QTest::newRow("https") << QStringLiteral("https://%1/setup.exe") << true;
    QTest::newRow("https in capitals") << QStringLiteral("HTTPS://%1/x") << true;
    QTest::newRow("plain http") << QStringLiteral("http://%1/setup.exe") << false;
    QTest::newRow("another scheme") << QStringLiteral("ftp://%1/setup.exe") << false;
    QTest::newRow("no scheme") << QStringLiteral("%1/setup.exe") << false;
    QTest::newRow("the scheme alone") << QStringLiteral("https:") << false;
    QTest::newRow("no host") << QStringLiteral("https://") << false;
    QTest::newRow("an empty host before a path") << QStringLiteral("https:///x") << false;
}

// The row's address with host filled in.
inline QString updateAddress(const QString& address, const QString& host) {
    return address.contains(u"%1") ? address.arg(host) : address;
}

}  // namespace kit_test
