#include <QApplication>

#include <gtest/gtest.h>

// One QApplication for every test binary; widgets render offscreen.
int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                      : qgetenv("QT_QPA_PLATFORM"));
    // Where the build puts the utility, its packer and its help file.
    if (qEnvironmentVariableIsEmpty("TALVORN_TEST_PROGRAM_DIR"))
        qputenv("TALVORN_TEST_PROGRAM_DIR", TALVORN_TEST_PROGRAM_DIR);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
