#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// One QApplication for every test binary; widgets render offscreen.
int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                      : qgetenv("QT_QPA_PLATFORM"));
    // The offscreen screen is 800 pixels wide, where the window would shrink to fit; the
    // tests see it on a desktop's screen, at its own size.
    QTemporaryDir screenFolder;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screenFolder.isValid()) {
        QFile screens(screenFolder.filePath("screens.json"));
        if (screens.open(QIODevice::WriteOnly) &&
            screens.write(R"({"screens": [{"name": "Desktop", "x": 0, "y": 0, "width": 1920,
                          "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") > 0) {
            screens.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
        }
    }
    // Where the build puts the utility, its packer and its help file.
    if (qEnvironmentVariableIsEmpty("TALVORN_TEST_PROGRAM_DIR"))
        qputenv("TALVORN_TEST_PROGRAM_DIR", TALVORN_TEST_PROGRAM_DIR);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
