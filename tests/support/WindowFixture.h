#pragma once

#include "app/MainUnit.h"
#include "sim/SimulatedBus.h"
#include "support/EventWait.h"
#include "support/ScriptedDialogs.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace talvorn::test {


// The real main window with the real reader thread, against a simulated module, with
// scripted dialogs and private folders. Nothing touches the real home folder.
class WindowFixture {
public:
    QTemporaryDir profile;
    QTemporaryDir temp;
    QTemporaryDir programDir;
    SimulatedBus bus;
    std::shared_ptr<SimulatedModule> module;
    ScriptedDialogs dialogs;
    Platform platform;
    QDateTime fixedNow{QDate(2012, 6, 5), QTime(10, 20, 30, 999)};
    std::unique_ptr<TMainForm> form;

    // Builds the platform; call create() (after adjusting it) to open the window.
    WindowFixture() : module(bus.addModule(3)) {
        platform.bus = &bus;
        platform.dialogs = &dialogs;
        platform.profileFolder = profile.path();
        platform.tempFolder = temp.path() + QLatin1Char('/');
        platform.programPath = programDir.path() + QStringLiteral("/talvorn-config");
        platform.now = [this] { return fixedNow; };
    }

    ~WindowFixture() {
        if (form)
            form->shutdownLink();
    }

    TMainForm &create() {
        form = std::make_unique<TMainForm>(platform);
        return *form;
    }

    template <class Widget> Widget *find(const char *name) const {
        return form->findChild<Widget *>(QString::fromLatin1(name));
    }

    void click(const char *buttonName) {
        auto *button = find<QPushButton>(buttonName);
        if (!button)
            throw std::runtime_error(std::string("no button ") + buttonName);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Lets the reader thread deliver until the sequencer is idle again.
    bool waitForIdle(int timeoutMs = 5000) {
        return waitUntil(
            [this] { return form->sequencer().commsState() == 0 && !form->sequencer().running(); },
            timeoutMs);
    }

    // Until no conversation waits for a reply (one may rest in its state).
    bool waitUntilSettled(int timeoutMs = 5000) {
        return waitUntil([this] { return !form->sequencer().running(); }, timeoutMs);
    }

    bool waitForState(std::uint32_t state, int timeoutMs = 5000) {
        return waitUntil([this, state] { return form->sequencer().commsState() == state; },
                         timeoutMs);
    }
};

} // namespace talvorn::test
