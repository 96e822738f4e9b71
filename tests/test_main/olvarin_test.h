#pragma once

// Registers a test file's test class with the program the file is built into: tests/CMakeLists.txt
// builds the test files of a folder into one program, and the program's main (test_main.cpp) runs
// one of them by name, as if it were a program of its own (see the README's "Tests" section).
//
// One macro per test file, at file scope, in place of Qt's QTEST_MAIN and its kin; the three keep
// Qt's application objects:
//   OLVARIN_TEST(TestClass)          a QApplication (QTEST_MAIN in a Widgets program)
//   OLVARIN_TEST_GUILESS(TestClass)  a QCoreApplication (QTEST_GUILESS_MAIN)
//   OLVARIN_TEST_APPLESS(TestClass)  no application object (QTEST_APPLESS_MAIN)
// As with QTEST_MAIN, a static initMain() of the class runs before the application is made.
//
// The test files of one program link together: what a file defines only for itself goes into an
// anonymous namespace, so that two files' helpers of the same name stay apart.

#include <QObject>
#include <QTest>

#include <memory>

namespace olvarin::test {

enum class Application { Widgets, Core, None };

struct Registration
{
    const char *sourceFile;
    const char *className;
    Application application;
    void (*initMain)();
    std::unique_ptr<QObject> (*create)();
};

// Always true: a file-scope constant makes the call, at start-up.
bool registerTest(const Registration &registration);

template<typename TestClass>
Registration registration(const char *sourceFile, const char *className, Application application)
{
    void (*initMain)() = nullptr;
    if constexpr (requires { TestClass::initMain(); })
        initMain = [] { TestClass::initMain(); };
    return {sourceFile, className, application, initMain,
            []() -> std::unique_ptr<QObject> { return std::make_unique<TestClass>(); }};
}

} // namespace olvarin::test

// Named after the class: a build made once compiles several test files as one.
#define OLVARIN_TEST_REGISTRATION(TestClass, application) \
    namespace { \
    [[maybe_unused]] const bool olvarinTestRegistered##TestClass = ::olvarin::test::registerTest( \
        ::olvarin::test::registration<TestClass>(__FILE__, #TestClass, application)); \
    }

#define OLVARIN_TEST(TestClass) OLVARIN_TEST_REGISTRATION(TestClass, ::olvarin::test::Application::Widgets)
#define OLVARIN_TEST_GUILESS(TestClass) OLVARIN_TEST_REGISTRATION(TestClass, ::olvarin::test::Application::Core)
#define OLVARIN_TEST_APPLESS(TestClass) OLVARIN_TEST_REGISTRATION(TestClass, ::olvarin::test::Application::None)
