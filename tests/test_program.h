#pragma once

#include <QTest>

// The entry of a test class in the test program (test_main.cpp), in place of QTEST_MAIN: a
// function named as the class's file, which runs the class under its own application object
// (QApplication, or QCoreApplication for a class that needs no screen) as QTEST_MAIN would.
#define FARBWACHT_TEST_ENTRY(entry, TestClass, Application)                                        \
    int entry(int argc, char *argv[])                                                              \
    {                                                                                              \
        Application app(argc, argv);                                                               \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
