#pragma once

#include "modules/ModuleListing.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;

namespace talvorn {

class ChosenModuleBus;
class Port1Comms;
class DeviceEvents;
class ModuleWatch;

// The window's module row: which module the next command goes to, and a drop-down of every
// module attached (real ones first), kept up to date by a ModuleWatch. With exactly one
// attached and none chosen, that one is used; with several, a command asks (the drop-down
// opens) instead of guessing. A module the user chose stays chosen, also while unplugged,
// and is found again by its serial number when it comes back.
class ModuleRow final : public QWidget {
    Q_OBJECT
  public:
    using Log = std::function<void(const QString &line)>;
    using EventSources = std::function<std::vector<std::unique_ptr<DeviceEvents>>()>;

    ModuleRow(HidBus &bus, Port1Comms &sequencer, ChosenModuleBus &chosen, Log log,
              QWidget *parent = nullptr);
    ~ModuleRow() override;

    // Follows the modules as `events` tell of them coming and going; without this the row
    // lists the modules only when a command is clicked, and asks none who it is.
    void watch(const EventSources &events);
    ModuleWatch *moduleWatch() const { return watch_.get(); }
    // Ends the watch (waits for its thread); the row keeps what it last showed.
    void stopWatching();

    // Every command's opening: sets the chosen bus to the module the command goes to, or
    // opens the drop-down and returns false (nothing sent) when several are attached and
    // none is chosen.
    bool beforeCommand();

    QComboBox *comboBox() const { return combo_; }

  private:
    struct Pin {
        std::optional<std::uint32_t> serial; // none: a module that has not said it
        std::string path;
        ModuleEntry last; // as it was last listed
    };
    void takeList(std::vector<ModuleEntry> modules);
    void show();
    void chosenByUser(int index);
    // The listed module the pin names; null when it is not attached.
    const ModuleEntry *pinned() const;
    std::vector<ModuleEntry> currentList();

    HidBus &bus_;
    Port1Comms &sequencer_;
    ChosenModuleBus &chosen_;
    Log log_;
    QLabel *label_;
    QComboBox *combo_;
    std::unique_ptr<ModuleWatch> watch_;
    std::vector<ModuleEntry> modules_; // real ones first, as shown
    std::optional<Pin> pin_;
};

// The row's text for a module: "74565, revision 0003", ", simulated" for a simulated one.
QString ModuleRowText(const ModuleEntry &module);

} // namespace talvorn
