#include "cli/ProvisioningPlan.h"
#include "webimage/WebImageTestSupport.h" // PrintTo for QString

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace talvorn::cli;

TEST(ProvisioningPlan, RowsOfTheDialect) {
    const QByteArray text =
        "\xEF\xBB\xBF# lab 3, bench B\r\n"
        "serial, ip ,device-name,password\r\n"
        "\r\n"
        "74565,10.0.3.1,lab-{serial},\"p,w \"\"1\"\"\"\r\n"
        "  # a row left out for now\n"
        "# 74566,10.0.3.2,,\n"
        "4294967295 , 10.0.3.3 , \"  spaced  \",\n"
        "100,,\"two\n"
        "lines\",x\n";
    const PlanReadResult read = ParseProvisioningPlan(text);
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    EXPECT_EQ(read.plan.columns, (QStringList{"serial", "ip", "device-name", "password"}));
    ASSERT_EQ(read.plan.rows.size(), 3u);
    EXPECT_EQ(PlanSettingsFor(read.plan, 74565),
              (QStringList{"ip=10.0.3.1", "device-name=lab-74565", "password=p,w \"1\""}));
    // Blanks around an unquoted cell go, inside quotes they stay; an empty cell sets nothing.
    EXPECT_EQ(PlanSettingsFor(read.plan, 4294967295u),
              (QStringList{"ip=10.0.3.3", "device-name=  spaced  "}));
    EXPECT_EQ(PlanSettingsFor(read.plan, 100), (QStringList{"device-name=two\nlines", "password=x"}));
    EXPECT_EQ(read.plan.rows[2].line, 8);
    EXPECT_FALSE(PlanSettingsFor(read.plan, 74566));
    // A plan of a header alone has no rows, which is no error.
    EXPECT_TRUE(ParseProvisioningPlan("serial,ip\n").ok());
}

// LF, CR LF and a CR alone each end a line outside quotes, mixed or not: the same rows and
// the same line numbers from each.
TEST(ProvisioningPlan, EveryLineEndEndsALine) {
    const QByteArray plan = "serial,ip,device-name\n"
                            "# bench B\n"
                            "1,10.0.0.1,\"two\nlines\"\n"
                            "2,10.0.0.2,lab\n";
    const char *ends[] = {"\n", "\r\n", "\r"};
    for (const char *end : ends) {
        QByteArray text = plan;
        text.replace("\n", end);
        SCOPED_TRACE(QByteArray(end).toHex().toStdString());
        const PlanReadResult read = ParseProvisioningPlan(text);
        ASSERT_TRUE(read.ok()) << read.error.toStdString();
        EXPECT_EQ(read.plan.columns, (QStringList{"serial", "ip", "device-name"}));
        ASSERT_EQ(read.plan.rows.size(), 2u);
        // Inside quotes the line break is the cell's own text.
        EXPECT_EQ(
            PlanSettingsFor(read.plan, 1),
            (QStringList{"ip=10.0.0.1", "device-name=two" + QString::fromLatin1(end) + "lines"}));
        EXPECT_EQ(read.plan.rows[1].line, 5);
        EXPECT_EQ(ParseProvisioningPlan(text + "2,10.0.0.3," + end).error,
                  "line 6: serial number 2 has a row on line 5 already");
    }
    const PlanReadResult mixed =
        ParseProvisioningPlan("serial,ip\r1,10.0.0.1\r\n2,10.0.0.2\n\r3,\r");
    ASSERT_TRUE(mixed.ok()) << mixed.error.toStdString();
    EXPECT_EQ(mixed.plan.rows.size(), 3u);
    EXPECT_EQ(mixed.plan.rows[2].line, 5);
}

// A mistake anywhere in the plan is found when it is read, with its line.
TEST(ProvisioningPlan, MistakesNameTheirLine) {
    const struct {
        QByteArray text;
        const char *error;
    } cases[] = {
        {"", "the plan is empty"},
        {"# only a comment\n\n", "the plan is empty"},
        {"ip,device-name\n", "line 1: no 'serial' column"},
        {"serial,colour\n", "line 1: unknown column 'colour'; the columns are serial and the "
                            "fields ip, gateway"},
        {"serial,ip,ip\n", "line 1: column 'ip' is named twice"},
        {"serial,ip\n1,10.0.0.1,extra\n", "line 2: 3 cells where the first line names 2 columns"},
        {"serial,ip\n\n1\n", "line 3: 1 cells where the first line names 2 columns"},
        {"serial,ip\nabc,10.0.0.1\n", "line 2: 'abc' is not a serial number"},
        {"serial,ip\n7,10.0.0.1\n7,10.0.0.2\n", "line 3: serial number 7 has a row on line 2"},
        {"serial,dhcp\n7,maybe\n", "line 2: dhcp: 'maybe' is not on or off"},
        {"serial,ip\n7,10.0.0\n", "line 2: ip: '10.0.0' is not four numbers with dots"},
        {"serial,device-name\n7,\"open\n", "line 2: a quote is never closed"},
        {"serial,device-name\n7,\"a\"b\n", "line 2: text after a closing quote"},
        {"serial,device-name\n7,a\"b\n", "line 2: a quote inside an unquoted cell"},
        {"serial\n\xFF\n", "not UTF-8 text"},
        {QByteArray("serial\n7\0\n", 10), "not a text file"},
    };
    for (const auto &c : cases) {
        const PlanReadResult read = ParseProvisioningPlan(c.text);
        EXPECT_TRUE(read.error.startsWith(QString::fromUtf8(c.error)))
            << c.text.toStdString() << " gives " << read.error.toStdString();
        EXPECT_TRUE(read.plan.rows.empty());
    }
}

// From a spreadsheet: Excel's "CSV UTF-8 (comma delimited)" (a byte-order mark, CR LF) is
// read; its plain "CSV", in the ANSI code page and in many locales separated by semicolons,
// is refused, as the README, the manual page, --help and the guide say.
TEST(ProvisioningPlan, ExcelsCsvUtf8IsReadAndItsPlainCsvRefused) {
    const PlanReadResult utf8 = ParseProvisioningPlan(
        "\xEF\xBB\xBFserial,ip,device-name\r\n74565,192.168.0.21,Caf\xC3\xA9\r\n");
    ASSERT_TRUE(utf8.ok()) << utf8.error.toStdString();
    EXPECT_EQ(PlanSettingsFor(utf8.plan, 74565),
              (QStringList{"ip=192.168.0.21", QStringLiteral("device-name=Caf\u00e9")}));

    const PlanReadResult semicolons =
        ParseProvisioningPlan("serial;ip;device-name\r\n74565;192.168.0.21;lab\r\n");
    EXPECT_TRUE(semicolons.error.startsWith("line 1: unknown column 'serial;ip;device-name'"))
        << semicolons.error.toStdString();
    EXPECT_TRUE(semicolons.plan.rows.empty());

    const PlanReadResult ansi =
        ParseProvisioningPlan("serial,ip,device-name\r\n74565,192.168.0.21,Caf\xE9\r\n");
    EXPECT_EQ(ansi.error, "not UTF-8 text");
    EXPECT_TRUE(ansi.plan.rows.empty());
}

TEST(ProvisioningPlan, FilesAndStreams) {
    QTemporaryDir folder;
    QFile file(folder.filePath("lab.csv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("serial,ip\n5,10.0.0.5\n");
    file.close();
    EXPECT_EQ(PlanSettingsFor(ReadProvisioningPlan(file.fileName()).plan, 5), QStringList{"ip=10.0.0.5"});
    EXPECT_EQ(ReadProvisioningPlan(folder.filePath("none.csv")).error, "No such file");
    EXPECT_EQ(ReadProvisioningPlan(folder.path()).error, "is not a plain file");

    QByteArray big = "serial\n";
    big += QByteArray(kMaxPlanSize, '#');
    QBuffer stream(&big);
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ReadProvisioningPlan(stream).error.startsWith("larger than"));
}

// A plan up to the size limit is read whole and its serial numbers checked in moments: some
// 600000 rows, the last a repeat of the first, which must still be found.
TEST(ProvisioningPlan, APlanAtTheSizeLimit) {
    QByteArray text = "serial\n";
    std::uint32_t serial = 1;
    while (text.size() + 12 < kMaxPlanSize)
        text += QByteArray::number(serial++) + '\n';
    const qsizetype rows = serial - 1;
    text += "1\n";
    text += QByteArray(kMaxPlanSize - text.size(), '\n');
    ASSERT_EQ(text.size(), kMaxPlanSize);
    QBuffer stream(&text);
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    EXPECT_EQ(ReadProvisioningPlan(stream).error,
              QStringLiteral("line %1: serial number 1 has a row on line 2 already").arg(rows + 2));

    text.chop(text.size() - text.lastIndexOf("\n1\n") - 1);
    text += QByteArray(kMaxPlanSize - text.size(), '\n');
    QBuffer whole(&text);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const PlanReadResult read = ReadProvisioningPlan(whole);
    EXPECT_TRUE(read.ok()) << read.error.toStdString();
    EXPECT_EQ(qsizetype(read.plan.rows.size()), rows);
}

TEST(ProvisioningPlan, SerialIsSubstitutedInValuesOnly) {
    EXPECT_EQ(SubstituteSerial("device-name=lab-{serial}", 74565), "device-name=lab-74565");
    EXPECT_EQ(SubstituteSerial("device-name={serial}-{serial}", 1), "device-name=1-1");
    EXPECT_EQ(SubstituteSerial("password={Serial}", 1), "password={Serial}");
    EXPECT_EQ(SubstituteSerial("device-name=lab", 1), "device-name=lab");
    EXPECT_EQ(SubstituteSerial("{serial}", 1), "{serial}");
}
