#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

// One QApplication for every test binary; widgets render offscreen.
int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                      : qgetenv("QT_QPA_PLATFORM"));
    // The offscreen screen is 800 pixels wide, where the window would shrink to fit; the
    // tests see it on a desktop's screen, at its own size. Given on this program's command
    // line, so the programs the tests start keep the plain platform, and relative to the
    // current folder: the platform's options are split at colons, and an absolute path on
    // Windows begins with a drive's.
    QTemporaryDir screenFolder(QStringLiteral("talvorn-test-screen-XXXXXX"));
    QByteArray platform;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screenFolder.isValid()) {
        QFile screens(screenFolder.filePath("screens.json"));
        const QString path = QDir::current().relativeFilePath(screens.fileName());
        if (screens.open(QIODevice::WriteOnly) &&
            screens.write(R"({"screens": [{"name": "Desktop", "x": 0, "y": 0, "width": 1920,
                          "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") > 0 &&
            screens.flush() && !path.contains(QLatin1Char(':')))
            platform = "offscreen:configfile=" + QFile::encodeName(path);
    }
    std::vector<char *> qtArguments(argv, argv + argc);
    QByteArray platformOption = "-platform";
    if (!platform.isEmpty()) {
        qtArguments.push_back(platformOption.data());
        qtArguments.push_back(platform.data());
    }
    int qtCount = int(qtArguments.size());
    // Where the build puts the utility, its packer and its help file.
    if (qEnvironmentVariableIsEmpty("TALVORN_TEST_PROGRAM_DIR"))
        qputenv("TALVORN_TEST_PROGRAM_DIR", TALVORN_TEST_PROGRAM_DIR);
    QApplication app(qtCount, qtArguments.data());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
