#include "app/ModuleRow.h"

#include "app/ChosenModuleBus.h"
#include "app/Port1CommsUnit.h"
#include "modules/ModuleWatch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace talvorn {
namespace {

// How long the window waits for a module to say who it is; a module answers in
// milliseconds, and a command clicked meanwhile waits for it.
constexpr std::chrono::milliseconds kIdentifyTimeout{1000};

} // namespace

QString ModuleRowText(const ModuleEntry &module) {
    QStringList parts;
    if (module.identified)
        parts << QString::number(module.serialNumber);
    parts << QStringLiteral("revision ") + RevisionText(module);
    // A word here; the sentence is in the tooltip, so the row keeps its width.
    if (const QString word = ModuleStateWord(module); !word.isEmpty())
        parts << word;
    if (module.simulated)
        parts << QStringLiteral("simulated");
    return parts.join(QStringLiteral(", "));
}

ModuleRow::ModuleRow(HidBus &bus, Port1Comms &sequencer, ChosenModuleBus &chosen, Log log,
                     QWidget *parent)
    : QWidget(parent), bus_(bus), sequencer_(sequencer), chosen_(chosen), log_(std::move(log)),
      label_(new QLabel(QStringLiteral("Module"), this)), combo_(new QComboBox(this)) {
    setObjectName(QStringLiteral("ModulePanel"));
    label_->setObjectName(QStringLiteral("ModuleLabel"));
    combo_->setObjectName(QStringLiteral("ModuleComboBox"));
    combo_->setAccessibleName(QStringLiteral("Module"));
    label_->setBuddy(combo_);
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo_->setMinimumContentsLength(24);
    auto *layout = new QHBoxLayout(this);
    // Inside the tab bar's corner: no margin of its own, so the pages stay where they are.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label_);
    layout->addWidget(combo_);
    connect(combo_, &QComboBox::activated, this, &ModuleRow::chosenByUser);
    show();
}

ModuleRow::~ModuleRow() = default;

void ModuleRow::stopWatching() {
    watch_.reset();
}

void ModuleRow::watch(const EventSources &events) {
    watch_ = std::make_unique<ModuleWatch>(bus_);
    watch_->setIdentifyTimeout(kIdentifyTimeout);
    for (std::unique_ptr<DeviceEvents> &source : events())
        watch_->addEvents(std::move(source));
    // No listing while a conversation is under way, none after it either until it ends.
    watch_->setBusy([this] { return sequencer_.running(); });
    connect(&sequencer_, &Port1Comms::settled, watch_.get(), &ModuleWatch::resume);
    // A module the link holds open would hand the identity reply to the link's reader: the
    // link goes, and the next command opens it again.
    watch_->setBeforeAsking([this](const std::vector<std::string> &paths) {
        if (sequencer_.connected() &&
            std::find(paths.begin(), paths.end(), sequencer_.path()) != paths.end())
            sequencer_.shutdown();
    });
    connect(watch_.get(), &ModuleWatch::modulesChanged, this,
            [this] { takeList(watch_->modules()); });
    watch_->start();
}

std::vector<ModuleEntry> ModuleRow::currentList() {
    if (watch_) {
        watch_->settle();
        return watch_->modules();
    }
    return ListModules(bus_);
}

void ModuleRow::takeList(std::vector<ModuleEntry> modules) {
    // Real modules first; each kind in the bus's order.
    std::stable_partition(modules.begin(), modules.end(),
                          [](const ModuleEntry &m) { return !m.simulated; });
    modules_ = std::move(modules);
    if (pin_ && !pin_->serial) {
        // Pinned before it said who it is: from now on it is known by its serial number.
        if (const ModuleEntry *module = pinned(); module && module->identified)
            pin_->serial = module->serialNumber;
    }
    if (const ModuleEntry *module = pin_ ? pinned() : nullptr) {
        pin_->path = module->path;
        pin_->last = *module;
    }
    show();
}

const ModuleEntry *ModuleRow::pinned() const {
    for (const ModuleEntry &module : modules_) {
        if (pin_->serial ? module.identified && module.serialNumber == *pin_->serial
                         : module.path == pin_->path)
            return &module;
    }
    return nullptr;
}

void ModuleRow::show() {
    const QSignalBlocker quiet(combo_);
    combo_->clear();
    for (const ModuleEntry &module : modules_) {
        combo_->addItem(ModuleRowText(module));
        QString tip = QString::fromStdString(module.path);
        if (!module.problem.isEmpty())
            tip += QLatin1Char('\n') + module.problem;
        combo_->setItemData(combo_->count() - 1, tip, Qt::ToolTipRole);
    }
    int current = -1;
    if (pin_) {
        if (const ModuleEntry *module = pinned()) {
            current = int(module - modules_.data());
        } else {
            // Chosen, and gone: it stays named, so no command falls over to another module.
            const QString name =
                pin_->serial ? QString::number(*pin_->serial) : QString::fromStdString(pin_->path);
            combo_->addItem(name + QStringLiteral(", unplugged"));
            combo_->setItemData(combo_->count() - 1, QString::fromStdString(pin_->path),
                                Qt::ToolTipRole);
            current = combo_->count() - 1;
        }
    } else if (modules_.size() == 1) {
        current = 0;
    }
    combo_->setPlaceholderText(modules_.empty() ? QStringLiteral("No TALVORN attached")
                                                : QStringLiteral("Choose a module"));
    combo_->setCurrentIndex(current);
    combo_->setToolTip(current >= 0 ? combo_->itemData(current, Qt::ToolTipRole).toString()
                                    : QString());
}

void ModuleRow::chosenByUser(int index) {
    if (index < 0 || index >= int(modules_.size()))
        return; // the unplugged one: still chosen
    const ModuleEntry &module = modules_[std::size_t(index)];
    pin_ = Pin{module.identified ? std::optional(module.serialNumber) : std::nullopt, module.path,
               module};
    show();
}

bool ModuleRow::beforeCommand() {
    takeList(currentList());
    std::optional<std::string> target;
    if (pin_) {
        if (const ModuleEntry *module = pinned()) {
            target = module->path;
        } else {
            log_(QStringLiteral("The chosen TALVORN (%1) is not attached")
                     .arg(pin_->serial ? QStringLiteral("serial number %1").arg(*pin_->serial)
                                       : QString::fromStdString(pin_->path)));
        }
    } else {
        std::vector<ModuleEntry> modules = modules_;
        if (modules.empty() && watch_) {
            // Plugged in a moment ago, before the watch heard of it.
            modules = ListModules(bus_);
        }
        if (modules.size() > 1) {
            // Never a guess: the wrong module would get another's configuration.
            log_(QStringLiteral("%1 modules are attached: choose one in the Module list")
                     .arg(modules.size()));
            combo_->showPopup();
            return false;
        }
        if (modules.size() == 1)
            target = modules.front().path;
    }
    if (sequencer_.connected() && (!target || sequencer_.path() != *target)) {
        // Another module is chosen now: what ran on the old one ends, its link goes.
        sequencer_.Abandon();
        sequencer_.shutdown();
    }
    if (target)
        chosen_.showOnly(*target);
    else
        chosen_.showNone();
    return true;
}

} // namespace talvorn
