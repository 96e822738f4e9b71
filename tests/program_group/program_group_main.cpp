#include "program_group.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace olvarin::program_group {
namespace {

std::map<std::string, TestMain> &tests()
{
    static std::map<std::string, TestMain> table;
    return table;
}

std::string testName(const char *sourceFile)
{
    std::string name = sourceFile;
    name.erase(0, name.find_last_of('/') + 1);
    return name.substr(0, name.find_last_of('.'));
}

} // namespace

bool registerTest(const char *sourceFile, TestMain main)
{
    tests()[testName(sourceFile)] = main;
    return true;
}

} // namespace olvarin::program_group

// `program TEST [test options]` runs one of the program's tests as if it were a program of its own.
int main(int argc, char **argv)
{
    const auto &tests = olvarin::program_group::tests();
    const auto test = argc > 1 ? tests.find(argv[1]) : tests.end();
    if (test == tests.end()) {
        std::fprintf(stderr, "Usage: %s TEST [test options]\nTests:\n", argv[0]);
        for (const auto &[name, main] : tests)
            std::fprintf(stderr, "  %s\n", name.c_str());
        return 2;
    }
    // The test keeps its own name as argv[0]: Qt names the application after it, and with it the
    // paths of its settings and test data.
    std::string self = argv[0];
    self.erase(self.find_last_of('/') + 1);
    self += test->first;
    std::vector<char *> arguments{self.data()};
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    arguments.push_back(nullptr);
    return test->second(argc - 1, arguments.data());
}
