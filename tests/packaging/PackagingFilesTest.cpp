// The files that integrate the utility with the desktop: the udev rule must open the
// module's hidraw nodes to the user at the seat (and only the module's), the desktop entry
// must start the installed command with the installed icon, and the icon must be an SVG
// any renderer can draw on its own.

#include "device/ModuleConnection.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

// Failure messages show texts, not UTF-16 code units.
void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The packaging sources, found from the source folder the build names.
QString packagingFile(const char *name) {
    const std::filesystem::path path =
        std::filesystem::path(TALVORN_SOURCE_DIR) / "packaging" / name;
    return QString::fromStdString(path.lexically_normal().string());
}

QString readText(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// One udev rule: its key/operator/value triples in order ("ATTRS{idVendor}", "==", "04d8").
struct UdevRule {
    struct Term {
        QString key;
        QString op;
        QString value;
    };
    std::vector<Term> terms;

    std::vector<Term> find(const QString &key) const {
        std::vector<Term> found;
        for (const Term &term : terms)
            if (term.key == key)
                found.push_back(term);
        return found;
    }
};

// Parses one rule line the way udev splits it: comma-separated KEY op "value" terms.
// Returns nothing when any part of the line is not such a term.
std::optional<UdevRule> parseRule(const QString &line) {
    static const QRegularExpression term(QStringLiteral(
        R"re(\G\s*([A-Z_]+(?:\{[^}]*\})?)\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)"\s*(,|$))re"));
    UdevRule rule;
    qsizetype position = 0;
    while (position < line.size()) {
        const QRegularExpressionMatch match = term.match(line, position);
        if (!match.hasMatch() || match.capturedLength() == 0)
            return std::nullopt;
        rule.terms.push_back({match.captured(1), match.captured(2), match.captured(3)});
        position = match.capturedEnd();
    }
    if (rule.terms.empty())
        return std::nullopt;
    return rule;
}

struct UdevRules {
    std::vector<QString> active;    // rule lines
    std::vector<QString> commented; // "#KEY..." lines that are rules once uncommented
};

UdevRules readUdevRules(const QString &text) {
    UdevRules rules;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('#'))) {
            const QString body = line.mid(1).trimmed();
            if (parseRule(body))
                rules.commented.push_back(body);
            continue;
        }
        rules.active.push_back(line);
    }
    return rules;
}

// The vendor and product the device code looks for, lower case as udev shows them.
std::pair<QString, QString> moduleIds() {
    const QString match =
        QString::fromLatin1(talvorn::kMatchAnyRevision.data(), talvorn::kMatchAnyRevision.size());
    static const QRegularExpression ids(QStringLiteral("vid_([0-9a-f]{4})&pid_([0-9a-f]{4})"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = ids.match(match);
    return {m.captured(1).toLower(), m.captured(2).toLower()};
}

// Checks that a rule matches exactly the module's hidraw nodes.
void expectMatchesModuleHidraw(const UdevRule &rule) {
    const auto [vendor, product] = moduleIds();
    ASSERT_FALSE(vendor.isEmpty());
    struct Expected {
        const char *key;
        QString value;
    };
    // sysfs shows the IDs in lower-case hex; udev compares them as text, so "04D8" would
    // never match.
    for (const Expected &expected :
         {Expected{"SUBSYSTEM", QStringLiteral("hidraw")}, Expected{"ATTRS{idVendor}", vendor},
          Expected{"ATTRS{idProduct}", product}}) {
        const auto terms = rule.find(QString::fromLatin1(expected.key));
        ASSERT_EQ(terms.size(), 1u) << expected.key;
        EXPECT_EQ(terms[0].op, QStringLiteral("==")) << expected.key << " must be a match";
        EXPECT_EQ(terms[0].value, expected.value) << expected.key;
    }
}

} // namespace

TEST(UdevRule, GivesTheSeatUserAccessToTheModuleHidrawNodesOnly) {
    const QString path = packagingFile("70-talvorn.rules");
    const QString text = readText(path);
    ASSERT_FALSE(text.isEmpty()) << qPrintable(path);

    const UdevRules rules = readUdevRules(text);
    ASSERT_EQ(rules.active.size(), 1u) << "one active rule expected";
    const std::optional<UdevRule> rule = parseRule(rules.active.front());
    ASSERT_TRUE(rule) << "not a udev rule: " << qPrintable(rules.active.front());
    expectMatchesModuleHidraw(*rule);

    const auto tags = rule->find(QStringLiteral("TAG"));
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].op, QStringLiteral("+=")) << "= would drop the tags other rules set";
    EXPECT_EQ(tags[0].value, QStringLiteral("uaccess"));
    // Access goes to the seat user only: no mode, owner or group opens it to everyone.
    for (const char *key : {"MODE", "GROUP", "OWNER"})
        EXPECT_TRUE(rule->find(QString::fromLatin1(key)).empty()) << key;
}

TEST(UdevRule, RunsBeforeTheSeatRulesApplyUaccess) {
    // 73-seat-late.rules turns the uaccess tag into an ACL; a rule sorted after it is too late.
    const QString name = QFileInfo(packagingFile("70-talvorn.rules")).fileName();
    const int number = name.section(QLatin1Char('-'), 0, 0).toInt();
    EXPECT_GT(number, 0);
    EXPECT_LT(number, 73);
    EXPECT_TRUE(name.endsWith(QStringLiteral(".rules")));
}

TEST(UdevRule, OffersAGroupVariantForRemoteUsers) {
    const UdevRules rules = readUdevRules(readText(packagingFile("70-talvorn.rules")));
    ASSERT_EQ(rules.commented.size(), 1u) << "the plugdev variant, commented out";
    const std::optional<UdevRule> rule = parseRule(rules.commented.front());
    ASSERT_TRUE(rule);
    expectMatchesModuleHidraw(*rule);

    const auto mode = rule->find(QStringLiteral("MODE"));
    const auto group = rule->find(QStringLiteral("GROUP"));
    ASSERT_EQ(mode.size(), 1u);
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(mode[0].value, QStringLiteral("0660")) << "never world-writable";
    EXPECT_EQ(group[0].value, QStringLiteral("plugdev"));
}

namespace {

std::map<QString, QString> readDesktopEntry(const QString &text, QStringList *groups) {
    std::map<QString, QString> entry;
    QString group;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            groups->append(group);
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (group == QStringLiteral("Desktop Entry") && equals > 0)
            entry[line.left(equals).trimmed()] = line.mid(equals + 1).trimmed();
    }
    return entry;
}

} // namespace

TEST(DesktopEntry, StartsTheInstalledCommandWithTheInstalledIcon) {
    QStringList groups;
    const auto entry = readDesktopEntry(readText(packagingFile("talvorn-config.desktop")), &groups);
    ASSERT_FALSE(groups.isEmpty());
    EXPECT_EQ(groups.front(), QStringLiteral("Desktop Entry"));

    auto value = [&](const char *key) {
        const auto it = entry.find(QString::fromLatin1(key));
        return it == entry.end() ? QString() : it->second;
    };
    EXPECT_EQ(value("Type"), QStringLiteral("Application"));
    EXPECT_EQ(value("Name"), QStringLiteral("TALVORN Configuration"));
    // The link the package puts in bin/, found through PATH; the icon by its theme name.
    EXPECT_EQ(value("Exec"), QStringLiteral("talvorn-config"));
    EXPECT_EQ(value("Icon"), QFileInfo(packagingFile("talvorn-config.svg")).completeBaseName());
    EXPECT_EQ(value("Terminal"), QStringLiteral("false"));
    EXPECT_TRUE(value("Categories").endsWith(QLatin1Char(';')));
    EXPECT_TRUE(value("Categories").split(QLatin1Char(';')).contains(QStringLiteral("Settings")));
}

TEST(DesktopEntry, PassesDesktopFileValidate) {
    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate not found (Debian package desktop-file-utils)";
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(validator, {packagingFile("talvorn-config.desktop")});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString output = QString::fromUtf8(process.readAll());
    EXPECT_EQ(process.exitCode(), 0) << qPrintable(output);
    // Hints and warnings are printed too, with a zero exit: keep the entry free of them.
    EXPECT_TRUE(output.trimmed().isEmpty()) << qPrintable(output);
}

TEST(Icon, IsASelfContainedSquareSvg) {
    QFile file(packagingFile("talvorn-config.svg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    bool sawRoot = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (!sawRoot) {
            sawRoot = true;
            EXPECT_EQ(xml.name(), QStringLiteral("svg"));
            EXPECT_EQ(xml.namespaceUri(), QStringLiteral("http://www.w3.org/2000/svg"));
            EXPECT_EQ(attributes.value(QStringLiteral("viewBox")), QStringLiteral("0 0 64 64"));
        }
        // Icon themes copy the file alone: nothing may point outside it.
        for (const QXmlStreamAttribute &attribute : attributes) {
            if (attribute.name() == QStringLiteral("href")) {
                EXPECT_TRUE(attribute.value().startsWith(QLatin1Char('#')))
                    << qPrintable(attribute.value().toString());
            }
        }
        EXPECT_NE(xml.name(), QStringLiteral("image")) << "no embedded bitmaps";
    }
    EXPECT_FALSE(xml.hasError()) << qPrintable(xml.errorString()) << " at line "
                                 << xml.lineNumber();
    EXPECT_TRUE(sawRoot);
}
