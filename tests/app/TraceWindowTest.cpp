#include "config/PasswordTraceRedaction.h"
#include "device/ReportTrace.h"
#include "support/WindowFixture.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>

using namespace talvorn;
using namespace talvorn::test;

// A write and a read through the window and the simulated module, traced as the utility
// traces: the file never holds two password bytes in a row, and says why bytes are "**".
TEST(ReportTrace, ATracedWriteAndReadHoldNoPasswordByte) {
    WindowFixture f;
    QTemporaryDir dir;
    const QString file = dir.filePath("trace.txt");
    TracingBus tracing(
        f.bus, std::make_shared<ReportTrace>(file, std::make_unique<PasswordTraceRedaction>()));
    f.platform.bus = &tracing;
    f.create();
    const std::string password = "Zq7#Xj9!Kw4";
    f.find<QLineEdit>("HTTPPasswordEdit")->setText(QString::fromStdString(password));
    for (const char *button : {"WriteButton", "ReadButton", "ReadTimeButton", "SetTimeButton"}) {
        f.click(button);
        ASSERT_TRUE(f.waitForIdle()) << button;
    }
    ASSERT_EQ(f.find<QLineEdit>("HTTPPasswordEdit")->text(), QString::fromStdString(password))
        << "the read brought the password back";
    f.form->shutdownLink();

    QFile trace(file);
    // Text: a trace has the system's line ends (CR LF on Windows).
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromLatin1(trace.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 20);
    EXPECT_TRUE(lines[0].startsWith("# ") && lines[0].contains("password bytes are shown as **"))
        << lines[0].toStdString();
    for (std::size_t i = 0; i + 1 < password.size(); ++i) {
        const std::string pair =
            toHex(std::span(reinterpret_cast<const std::uint8_t *>(password.data()) + i, 2));
        for (const QString &line : lines)
            EXPECT_FALSE(line.contains(QString::fromStdString(pair))) << line.toStdString();
    }
    // Only the password is hidden: the rest of block 1's second part stands as sent.
    const auto written = std::find_if(lines.begin(), lines.end(), [](const QString &line) {
        return line.contains(" OUT ") && line.contains(" 00 44 01 ");
    });
    ASSERT_NE(written, lines.end());
    EXPECT_TRUE(written->endsWith(" 00 44 01" + QString(" **").repeated(12) +
                                  " 54 41 4C 56 4F 52 4E 00" + QString(" 00").repeated(8) +
                                  " 00 00 00 00 55 73 65 72" + QString(" 00").repeated(12) +
                                  QString(" FF").repeated(14)))
        << written->toStdString();
}
