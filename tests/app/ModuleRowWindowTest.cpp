#include "config/ConfigTestSupport.h"
#include "device/CompositeBus.h"
#include "modules/DeviceEvents.h"
#include "support/SharedTranscripts.h"
#include "support/WindowFixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// How long the row may take to follow a module being plugged in or out.
constexpr int kNoticeMs = 2000;

// The window with the module row watching its bus, and further simulated modules beside
// the fixture's own (serial number 74565 at sim:talvorn-0).
struct RowFixture : WindowFixture {
    std::vector<std::shared_ptr<SimulatedModule>> modules;

    explicit RowFixture(int count) {
        modules.push_back(module);
        for (int i = 1; i < count; ++i) {
            auto extra = bus.addModule(3, "sim:talvorn-" + std::to_string(i));
            extra->setSerialNumber(74565 + std::uint32_t(i));
            modules.push_back(extra);
        }
        platform.deviceEvents = [this] {
            std::vector<std::unique_ptr<DeviceEvents>> sources;
            sources.push_back(
                std::make_unique<ListingDeviceEvents>(bus, std::chrono::milliseconds(50)));
            return sources;
        };
    }

    QComboBox *combo() const { return find<QComboBox>("ModuleComboBox"); }
    QStringList items() const {
        QStringList texts;
        for (int i = 0; i < combo()->count(); ++i)
            texts << combo()->itemText(i);
        return texts;
    }
    QString log() const { return find<QPlainTextEdit>("LogMemo")->toPlainText(); }
    // Once every module attached has said who it is.
    bool waitForRow(int count, int timeoutMs = kNoticeMs) {
        return waitUntil(
            [&] {
                const QStringList texts = items();
                return texts.size() == count &&
                       std::none_of(texts.begin(), texts.end(), [](const QString &text) {
                           return text.startsWith("revision");
                       });
            },
            timeoutMs);
    }
    // As a user picks an entry of the drop-down.
    void choose(int index) {
        combo()->setCurrentIndex(index);
        emit combo()->activated(index);
    }
    std::vector<std::size_t> reportCounts() const {
        std::vector<std::size_t> counts;
        for (const auto &m : modules)
            counts.push_back(m->reportsReceived().size());
        return counts;
    }
};

} // namespace

TEST(ModuleRow, WithSeveralAttachedAndNoneChosenTheFirstCommandAsksAndSendsNothing) {
    RowFixture f(2);
    f.create().show();
    ASSERT_TRUE(f.waitForRow(2)) << f.items().join('|').toStdString();
    EXPECT_EQ(f.items(),
              (QStringList{"74565, revision 0003, simulated", "74566, revision 0003, simulated"}));
    EXPECT_EQ(f.combo()->currentIndex(), -1);
    EXPECT_EQ(f.combo()->placeholderText(), "Choose a module");
    EXPECT_EQ(f.combo()->itemData(1, Qt::ToolTipRole).toString(), "sim:talvorn-1");
    // At start-up each module was asked who it is: the start report alone.
    EXPECT_EQ(f.reportCounts(), (std::vector<std::size_t>{1, 1}));

    f.click("ReadButton");
    EXPECT_EQ(f.reportCounts(), (std::vector<std::size_t>{1, 1})) << "nothing sent to either";
    EXPECT_TRUE(f.dialogs.errors.isEmpty());
    EXPECT_TRUE(f.log().contains("2 modules are attached: choose one in the Module list"));
    EXPECT_TRUE(f.combo()->view()->isVisible()) << "the drop-down opens";
    f.combo()->hidePopup();
}

TEST(ModuleRow, AWriteGoesToTheChosenModuleOnly) {
    RowFixture f(3);
    f.create();
    ASSERT_TRUE(f.waitForRow(3));
    f.choose(1);
    EXPECT_EQ(f.combo()->currentText(), "74566, revision 0003, simulated");
    EXPECT_EQ(f.combo()->toolTip(), "sim:talvorn-1");

    f.click("WriteButton");
    ASSERT_TRUE(f.waitForIdle());
    EXPECT_EQ(f.dialogs.informations, QStringList{"Download Complete"});
    std::vector<HidReport> written = f.modules[1]->reportsReceived();
    written.erase(written.begin()); // the row's start report
    // The write's letters, as every write sends them: S E d D d D Z.
    std::string letters;
    for (const HidReport &report : written)
        letters += char(report[1]);
    EXPECT_EQ(letters, "SEdDdDZ");
    EXPECT_EQ(f.modules[0]->reportsReceived().size(), 1u) << "the others are untouched";
    EXPECT_EQ(f.modules[2]->reportsReceived().size(), 1u);
}

TEST(ModuleRow, AChosenModuleUnpluggedStaysNamedAndIsNeverSwappedForAnother) {
    RowFixture f(2);
    f.create();
    ASSERT_TRUE(f.waitForRow(2));
    f.choose(1);
    f.click("ReadTimeButton");
    ASSERT_TRUE(f.waitForIdle());
    ASSERT_EQ(f.dialogs.errors, QStringList{});

    f.modules[1]->unplug();
    ASSERT_TRUE(
        waitUntil([&] { return f.combo()->currentText() == "74566, unplugged"; }, kNoticeMs))
        << f.combo()->currentText().toStdString();
    const auto before = f.reportCounts();
    f.click("ReadTimeButton");
    EXPECT_EQ(f.dialogs.errors, QStringList{"Cannot find TALVORN"});
    EXPECT_TRUE(f.log().contains("The chosen TALVORN (serial number 74566) is not attached"));
    EXPECT_EQ(f.reportCounts(), before) << "never falls over to the other module";

    // Back, and followed by its serial number with no click.
    f.modules[1]->plugIn();
    ASSERT_TRUE(waitUntil(
        [&] { return f.combo()->currentText() == "74566, revision 0003, simulated"; }, kNoticeMs));
    f.click("ReadTimeButton");
    ASSERT_TRUE(f.waitForIdle());
    EXPECT_EQ(f.dialogs.errors.size(), 1);
    EXPECT_EQ(f.dialogs.informations.size(), 2);
    EXPECT_EQ(f.modules[0]->reportsReceived().size(), 1u);
}

TEST(ModuleRow, PluggingIsNoticedWithNoClick) {
    RowFixture f(1);
    f.create();
    ASSERT_TRUE(f.waitForRow(1));
    EXPECT_EQ(f.combo()->currentText(), "74565, revision 0003, simulated")
        << "one module: it is the one commands go to";

    auto second = f.bus.addModule(3, "sim:talvorn-1");
    second->setSerialNumber(74566);
    f.modules.push_back(second);
    ASSERT_TRUE(f.waitForRow(2));
    EXPECT_EQ(f.combo()->currentIndex(), -1) << "two and none chosen: no guess";

    f.module->unplug();
    ASSERT_TRUE(waitUntil([&] { return f.combo()->count() == 1; }, kNoticeMs));
    EXPECT_EQ(f.combo()->currentText(), "74566, revision 0003, simulated");
    f.click("ReadButton");
    ASSERT_TRUE(f.waitForIdle());
    EXPECT_EQ(f.dialogs.informations, QStringList{"Read Complete"});

    second->unplug();
    ASSERT_TRUE(waitUntil([&] { return f.combo()->count() == 0; }, kNoticeMs));
    EXPECT_EQ(f.combo()->placeholderText(), "No TALVORN attached");
}

// The simulated modules are listed after the real ones, whatever the bus's order.
TEST(ModuleRow, RealModulesComeFirstAndSimulatedOnesAreMarked) {
    // A bus that shows its modules as the system's.
    struct SystemLike final : HidBus {
        HidBus &inner;
        explicit SystemLike(HidBus &bus) : inner(bus) {}
        std::vector<HidInterfaceInfo> enumerate() override {
            auto listed = inner.enumerate();
            for (auto &info : listed)
                info.simulated = false;
            return listed;
        }
        OpenResult open(const std::string &path, OpenMode mode) override {
            return inner.open(path, mode);
        }
    };
    RowFixture f(1);
    SimulatedBus real;
    auto hardware = real.addModule(3, "/dev/hidraw-test");
    hardware->setSerialNumber(9);
    SystemLike system(real);
    CompositeBus both({&f.bus, &system});
    f.platform.bus = &both;
    f.modules.push_back(hardware);
    f.create();
    ASSERT_TRUE(f.waitForRow(2));
    EXPECT_EQ(f.items(), (QStringList{"9, revision 0003", "74565, revision 0003, simulated"}));
    f.form->shutdownLink();
}

TEST(ModuleRow, TheRowLeavesEveryControlWhereItWasAndIsNamed) {
    RowFixture f(2);
    TMainForm &form = f.create();
    form.show();
    auto *tabs = f.find<QTabWidget>("AdvPageControl1");
    QWidget *row = tabs->cornerWidget(Qt::TopRightCorner);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(f.combo()->accessibleName(), "Module");
    EXPECT_EQ(f.find<QLabel>("ModuleLabel")->buddy(), f.combo());

    const auto places = [&] {
        std::map<QString, QRect> where;
        for (QWidget *widget : form.findChildren<QWidget *>())
            if (!widget->objectName().isEmpty() && !row->isAncestorOf(widget) && widget != row &&
                widget->isVisible())
                where[widget->objectName()] = QRect(widget->mapTo(&form, QPoint()), widget->size());
        return where;
    };
    const auto withRow = places();
    tabs->setCornerWidget(nullptr, Qt::TopRightCorner);
    row->hide();
    QCoreApplication::sendPostedEvents();
    tabs->resize(tabs->size() + QSize(1, 0)); // lays the tab widget out again
    tabs->resize(tabs->size() - QSize(1, 0));
    QCoreApplication::sendPostedEvents();
    const auto without = places();
    EXPECT_GT(withRow.size(), 40u);
    for (const auto &[name, place] : without)
        EXPECT_EQ(withRow.at(name), place) << name.toStdString();
    tabs->setCornerWidget(row, Qt::TopRightCorner); // the window's again
}

// A command clicked before the watch asked the module who it is goes ahead on the module
// listed; the watch asks it once the command has ended, and the next command still works.
TEST(ModuleRow, ACommandBeforeTheModuleWasAskedGoesAheadAndTheRowCatchesUp) {
    RowFixture f(1);
    f.create();
    f.click("ReadTimeButton"); // at once: the watch has listed the module, not asked it
    ASSERT_TRUE(f.waitForIdle());
    ASSERT_EQ(f.dialogs.informations.size(), 1);
    ASSERT_TRUE(f.waitForRow(1)) << f.items().join('|').toStdString();
    EXPECT_EQ(f.combo()->currentText(), "74565, revision 0003, simulated");
    f.click("ReadTimeButton"); // the link opens again
    ASSERT_TRUE(f.waitForIdle());
    EXPECT_EQ(f.dialogs.informations.size(), 2);
    EXPECT_TRUE(f.dialogs.errors.isEmpty()) << f.dialogs.errors.join('|').toStdString();
}

// A module that could not say who it is shows a word in the row, which keeps its width; the
// sentence is in the tooltip with the device path.
TEST(ModuleRow, AModuleWithAProblemShowsAWordAndItsSentenceInTheTooltip) {
    RowFixture f(1);
    f.module->setHeldByAnotherProgram(true);
    f.create();
    ASSERT_TRUE(waitUntil([&] { return f.items() == QStringList{"revision 0003, busy, simulated"}; },
                          kNoticeMs))
        << f.items().join('|').toStdString();
    const auto *combo = f.form->findChild<QComboBox *>("ModuleComboBox");
    ASSERT_NE(combo, nullptr);
    const QString tip = combo->itemData(0, Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.startsWith("sim:talvorn-0\n")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("Another program is talking to the module")) << tip.toStdString();
    f.form->shutdownLink();
}
