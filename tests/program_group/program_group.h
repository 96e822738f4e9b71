#pragma once

// Included after every header of a grouped test program (see tests/CMakeLists.txt). Each test
// file sits in a namespace of its own there, so its QTEST_MAIN defines a main() in that namespace;
// this makes the macro also enter that main in the program's table under the file's name.
//
// A test file built so must not specialise templates of other namespaces at its top level
// (Q_DECLARE_METATYPE, std::hash, QTest::toString): that is only legal in their own namespace.
// Qt 6 knows a data column's type without Q_DECLARE_METATYPE.

#include <QTest>

namespace olvarin::program_group {

using TestMain = int (*)(int, char **);

// Always true: a namespace-scope constant makes the call, at start-up.
bool registerTest(const char *sourceFile, TestMain main);

} // namespace olvarin::program_group

#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...) \
    int main(int argc, char *argv[]) \
    { \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>(); \
        __VA_ARGS__ \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    } \
    [[maybe_unused]] const bool registeredInProgramGroup = \
        ::olvarin::program_group::registerTest(__FILE__, &main);
