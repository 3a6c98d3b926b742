#include "test_registry.h"

namespace kit_test {

// A function-local static, so registrars running during static initialisation find the list
// already constructed.
std::vector<RegisteredTest>& registeredTests() {
    static std::vector<RegisteredTest> tests;
    return tests;
}

}  // namespace kit_test
