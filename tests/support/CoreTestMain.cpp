#include <QCoreApplication>

#include <gtest/gtest.h>

// One QCoreApplication for the test binaries of the Qt Core front end: no GUI at all.
int main(int argc, char **argv) {
    // Where the build puts the programs and the packer.
    if (qEnvironmentVariableIsEmpty("TALVORN_TEST_PROGRAM_DIR"))
        qputenv("TALVORN_TEST_PROGRAM_DIR", TALVORN_TEST_PROGRAM_DIR);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
