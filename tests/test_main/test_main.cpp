#include "test_main/olvarin_test.h"

#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

namespace olvarin::test {
namespace {

struct Test
{
    std::string name; // the file's name without its extension: the test's ctest name
    Registration registration;
};

std::vector<Test> &tests()
{
    static std::vector<Test> registered;
    return registered;
}

std::string fileName(const char *sourceFile)
{
    std::string name = sourceFile;
    name.erase(0, name.find_last_of('/') + 1);
    return name.substr(0, name.find_last_of('.'));
}

const Test *find(const char *name)
{
    for (const Test &test : tests()) {
        if (test.name == name || qstrcmp(test.registration.className, name) == 0)
            return &test;
    }
    return nullptr;
}

} // namespace

bool registerTest(const Registration &registration)
{
    tests().push_back({fileName(registration.sourceFile), registration});
    return true;
}

} // namespace olvarin::test

// `program TEST [QTest options]` runs one of the program's tests, named by its file or its class;
// a program of one test runs it without the name too.
int main(int argc, char **argv)
{
    using namespace olvarin::test;
    const Test *test = argc > 1 ? find(argv[1]) : nullptr;
    const int skipped = test ? 2 : 1;
    if (!test && tests().size() == 1)
        test = &tests().front();
    if (!test) {
        std::fprintf(stderr, "Usage: %s TEST [test options]\nTests:\n", argv[0]);
        for (const Test &each : tests())
            std::fprintf(stderr, "  %s (%s)\n", each.name.c_str(), each.registration.className);
        return 2;
    }
    // The test takes its own name as argv[0]: Qt names the application after it, and with it the
    // paths of its settings and test data, which two tests of a program must not share.
    std::string self = argv[0];
    self.erase(self.find_last_of('/') + 1);
    self += test->name;
    std::vector<char *> arguments{self.data()};
    arguments.insert(arguments.end(), argv + skipped, argv + argc);
    arguments.push_back(nullptr);
    int count = int(arguments.size()) - 1;

    const Registration &registration = test->registration;
    if (registration.initMain)
        registration.initMain();
    std::unique_ptr<QCoreApplication> application;
    switch (registration.application) {
    case Application::Widgets: application = std::make_unique<QApplication>(count, arguments.data()); break;
    case Application::Core: application = std::make_unique<QCoreApplication>(count, arguments.data()); break;
    case Application::None: break;
    }
    if (application)
        QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    QTest::setMainSourcePath(registration.sourceFile);
    const std::unique_ptr<QObject> testObject = registration.create();
    return QTest::qExec(testObject.get(), count, arguments.data());
}
