// Several QTest classes in one executable: each test file registers its class with MOXA_TEST.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace kit_test {

struct RegisteredTest {
    const char* name;
    std::function<std::unique_ptr<QObject>()> make;
};

std::vector<RegisteredTest>& registeredTests();

struct TestRegistrar {
    TestRegistrar(const char* name, std::function<std::unique_ptr<QObject>()> make) {
        registeredTests().push_back({name, std::move(make)});
    }
};

}  // namespace kit_test

#define MOXA_TEST(Class)                                                                   \
    static const ::kit_test::TestRegistrar moxaRegistrar_##Class{                          \
        #Class, [] { return std::unique_ptr<QObject>(std::make_unique<Class>()); }}
