#include "test_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

// One program for all test classes: the first argument names the class's file, the rest go to
// QtTest as they would to a program of its own.
//   farbwacht_tests tst_about [QtTest options and functions]
int main(int argc, char *argv[])
{
    const auto chosen = std::find_if(std::begin(kTestEntries), std::end(kTestEntries),
                                     [&](const TestEntry &entry) {
                                         return argc > 1 && std::strcmp(entry.name, argv[1]) == 0;
                                     });
    if (chosen == std::end(kTestEntries)) {
        std::fprintf(stderr, "usage: %s TEST [QtTest options]\nTEST is one of:", argv[0]);
        for (const TestEntry &entry : kTestEntries)
            std::fprintf(stderr, " %s", entry.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    // The class sees the program's name first, as in a program of its own.
    argv[1] = argv[0];
    return chosen->run(argc - 1, argv + 1);
}
