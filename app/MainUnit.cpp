#include "app/MainUnit.h"

#include "app/HelpViewer.h"
#include "app/TypingLimit.h"
#include "app/WindowPlacement.h"
#include "clock/ClockConversation.h"
#include "clock/ModuleTime.h"
#include "clock/SetTimeReport.h"
#include "config/ConfigMapping.h"
#include "config/ConfigRead.h"
#include "config/ConfigValidation.h"
#include "config/ConfigWrite.h"
#include "persist/ParamFile.h"
#include "registry/ConversationRegistry.h"
#include "ui_MainForm.h"
#include "app/DirectoryListBox.h"
#include "webimage/DownloadStates.h"
#include "app/SelectDirectoryUnit.h"
#include "webimage/WebImageBuild.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>

#include <type_traits>

namespace talvorn {

// Data files keep the record exactly as it lies in memory; the loader's one field rule
// must point at the record's own port field.
static_assert(std::is_same_v<SettingsRecordBytes, ServerConfig::Bytes>);
static_assert(SettingsFileLayout::kRecordHTTPPort == ServerConfigLayout::kHTTPPort);

TMainForm::TMainForm(const Platform &platform, QWidget *parent)
    : QWidget(parent), ui_(std::make_unique<Ui::MainForm>()), platform_(platform),
      chosenBus_(*platform.bus), sequencer_(chosenBus_, *this) {
    ui_->setupUi(this);
    for (QLineEdit *edit :
         {ui_->DeviceNameEdit, ui_->HTTPPasswordEdit, ui_->HTTPUserNameEdit, ui_->EthernetNameEdit})
        TypingLimit::install(edit);
    setFont(windowFont());
    resize(853, 599);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // The frame is not known before the window is shown: room for a usual title bar.
        const QMargins frame(8, 31, 8, 8);
        setGeometry(PlaceWindow(size(), screen->availableGeometry(), frame));
    }
    ui_->HTTPPortCSpinEdit->setRange(kFirstHttpPort, kLastHttpPort);
    connectHandlers();
    progressFrame_.setSingleShot(true);
    progressFrame_.setInterval(progressFrameInterval());
    connect(&progressFrame_, &QTimer::timeout, this, &TMainForm::repaintProgress);
    FormCreate();
    // The picker lives as long as the window and is only shown and hidden.
    selectDirectoryForm_ = new TSelectDirectoryForm(this);
    connect(selectDirectoryForm_, &TSelectDirectoryForm::folderChosen, ui_->SourceDirectoryEdit,
            &QLineEdit::setText);
    // In the tab bar's corner, seen from both pages; the pages' controls stay where they are.
    moduleRow_ = new ModuleRow(
        *platform.bus, sequencer_, chosenBus_, [this](const QString &line) { addLogLine(line); },
        this);
    ui_->AdvPageControl1->setCornerWidget(moduleRow_, Qt::TopRightCorner);
    sequencer_.setBeforeStart([this] { return moduleRow_->beforeCommand(); });
    sequencer_.sequencer().setCutOffLeaves(CutOffLeaves);
    if (platform.deviceEvents)
        moduleRow_->watch(platform.deviceEvents);
}

TMainForm::~TMainForm() { shutdownLink(); }

QFont TMainForm::windowFont() const {
    // Tahoma where it is installed; DejaVu Sans is the closest common sans-serif.
    const QString family = QFontDatabase::hasFamily(QStringLiteral("Tahoma"))
                               ? QStringLiteral("Tahoma")
                               : QStringLiteral("DejaVu Sans");
    QFont font(family, 8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

void TMainForm::connectHandlers() {
    connect(ui_->ReadButton, &QPushButton::clicked, this, &TMainForm::ReadButtonClick);
    connect(ui_->WriteButton, &QPushButton::clicked, this, &TMainForm::WriteButtonClick);
    connect(ui_->SetTimeButton, &QPushButton::clicked, this, &TMainForm::SetTimeButtonClick);
    connect(ui_->ReadTimeButton, &QPushButton::clicked, this, &TMainForm::ReadTimeButtonClick);
    connect(ui_->DownloadWebPagesButton, &QPushButton::clicked, this,
            &TMainForm::DownloadWebPagesButtonClick);
    connect(ui_->BrowseButton, &QPushButton::clicked, this, &TMainForm::BrowseButtonClick);
    connect(ui_->ClearButton, &QPushButton::clicked, this, &TMainForm::ClearButtonClick);
    connect(ui_->ExitButton, &QPushButton::clicked, this, &TMainForm::ExitButtonClick);
    connect(ui_->UsePCTimeCheckBox, &QCheckBox::toggled, this, &TMainForm::UsePCTimeCheckBoxClick);
    connect(ui_->HelpButton, &QPushButton::clicked, this, &TMainForm::HelpButtonClick);
    connect(ui_->SaveButton, &QPushButton::clicked, this, &TMainForm::SaveButtonClick);
    connect(ui_->LoadButton, &QPushButton::clicked, this, &TMainForm::LoadButtonClick);
}

void TMainForm::FormCreate() {
    ui_->AdvPageControl1->setCurrentWidget(ui_->GeneralAdvTabSheet);
    setWindowTitle(QStringLiteral("TALVORN Web Server") + QStringLiteral(" Interface Version ") +
                   QStringLiteral("1.02"));
    programFolder_ = programFolderOf(platform_.programPath);
    SetConfigDefaults();
    TakeConfigSnapshot(); // the defaults count as saved
    ConfigToForm();
    paramLines_ = ReadParamFile(platform_.profileFolder);
    if (!paramLines_.isEmpty())
        ui_->SourceDirectoryEdit->setText(paramLines_.constFirst());
    startPickersNow();
    UsePCTimeCheckBoxClick();
    setUpHelp();
    if (!platform_.busUnavailable.isEmpty())
        addLogLine(platform_.busUnavailable);
}

void TMainForm::ReadButtonClick() {
    // Each block lands in the record as it comes; the window shows the record once the
    // names are in too, before the MAC address is asked for. The reader thread unpacks the
    // blocks; the window takes them in on its own thread, in order.
    auto read = std::make_unique<ConfigReadConversation>(
        serverConfig_, [this](const ServerConfig &record, int blockNumber) {
            sequencer_.onWindow([this, record, blockNumber] {
                serverConfig_ = record;
                if (blockNumber == 1)
                    ConfigToForm();
            });
        });
    sequencer_.Start<ConfigReadConversation>(
        std::move(read), [this](ConfigReadConversation &done, const ConversationOutcome &outcome) {
            if (!outcome.done())
                return;
            ui_->MACAddressEdit->setText(MacAddressText(done.macAddress()));
            showInformation(QStringLiteral("Read Complete"));
        });
}

void TMainForm::WriteButtonClick() {
    if (!ValidateForm()) {
        showError(QStringLiteral("There are errors"));
        return;
    }
    // Cannot throw: every octet text has just passed the same parse.
    FormToConfig();
    sequencer_.Start<ConfigWriteConversation>(
        std::make_unique<ConfigWriteConversation>(serverConfig_),
        [this](ConfigWriteConversation &, const ConversationOutcome &outcome) {
            if (outcome.done())
                showInformation(QStringLiteral("Download Complete"));
        });
}

void TMainForm::SetTimeButtonClick() {
    // A year the module's clock cannot hold is refused before the module is touched.
    const int year = chosenClock().date().year();
    if (!ClockYearFits(year)) {
        showError(ClockYearOutOfRangeText(year));
        return;
    }
    // The pickers are read now, on the window's thread; the PC's clock when the report goes.
    std::function<QDateTime()> clock;
    if (ui_->UsePCTimeCheckBox->isChecked())
        clock = platform_.now ? platform_.now : [] { return QDateTime::currentDateTime(); };
    else
        clock = [picked = chosenClock()] { return picked; };
    startClock(std::make_unique<ClockSetConversation>(std::move(clock)));
}

void TMainForm::ReadTimeButtonClick() { startClock(std::make_unique<ClockReadConversation>()); }

void TMainForm::startClock(std::unique_ptr<ClockConversation> conversation) {
    sequencer_.Start<ClockConversation>(
        std::move(conversation), [this](ClockConversation &done, const ConversationOutcome &) {
            if (done.moduleTime())
                showInformation(ModuleTimeText(*done.moduleTime()));
        });
}

void TMainForm::DownloadWebPagesButtonClick() {
    // The image is built and checked whole before the module is touched.
    if (!BuildWebImage() || !LoadWebImage())
        return;
    sequencer_.Start<DownloadConversation>(
        std::make_unique<DownloadConversation>(webImage_),
        [this](DownloadConversation &done, const ConversationOutcome &outcome) {
            if (outcome.done())
                showInformation(QStringLiteral("Download complete\rFile size: ") +
                                QString::number(done.bytesSent()) + QStringLiteral(" bytes"));
        });
}

void TMainForm::startPickersNow() {
    // A picker left at the layout's date would set a module to a day long past; the local
    // time the window opens is the likelier wish. Shown as the system writes times and
    // dates, as the module-time box shows them: the zone left out (a picker cannot change
    // it) and the year whole (a two-digit year cannot reach the module's last years).
    const QLocale locale;
    QString time = locale.timeFormat(QLocale::LongFormat);
    time.remove(QRegularExpression(QStringLiteral("\\s*t+")));
    QString date = locale.dateFormat(QLocale::ShortFormat);
    date.replace(QRegularExpression(QStringLiteral("(?<!y)yy(?!y)")), QStringLiteral("yyyy"));
    ui_->SetTimeDateTimePicker->setDisplayFormat(time.trimmed());
    ui_->SetDateDateTimePicker->setDisplayFormat(date);
    QDateTime now = platform_.now ? platform_.now() : QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    ui_->SetTimeDateTimePicker->setDateTime(now);
    ui_->SetDateDateTimePicker->setDateTime(now);
}

void TMainForm::UsePCTimeCheckBoxClick() {
    // The pickers are the clock's source only while the PC's own clock is not used.
    const bool usePickers = !ui_->UsePCTimeCheckBox->isChecked();
    ui_->SetTimeDateTimePicker->setEnabled(usePickers);
    ui_->SetDateDateTimePicker->setEnabled(usePickers);
}

QDateTime TMainForm::chosenClock() const {
    if (!ui_->UsePCTimeCheckBox->isChecked())
        return PickerClock(ui_->SetDateDateTimePicker->dateTime(),
                           ui_->SetTimeDateTimePicker->dateTime());
    return platform_.now ? platform_.now() : QDateTime::currentDateTime();
}

bool TMainForm::BuildWebImage() {
    ProcessStarter &starter =
        platform_.processStarter ? *platform_.processStarter : systemProcessStarter();
    return talvorn::BuildWebImage(
        {ui_->SourceDirectoryEdit->text(), programFolder_, platform_.tempFolder}, starter, *this);
}

bool TMainForm::LoadWebImage() {
    return talvorn::LoadWebImage(ImageFileName(platform_.tempFolder), webImage_, *this);
}

void TMainForm::BrowseButtonClick() {
    const QString folder = ui_->SourceDirectoryEdit->text();
    if (FolderExists(folder))
        selectDirectoryForm_->directoryList().setDirectory(folder);
    selectDirectoryForm_->show();
    selectDirectoryForm_->raise();
    selectDirectoryForm_->activateWindow();
}

void TMainForm::ClearButtonClick() { ui_->LogMemo->clear(); }

void TMainForm::ExitButtonClick() { close(); }

void TMainForm::SetConfigDefaults() { talvorn::SetConfigDefaults(serverConfig_); }

std::array<std::array<QLineEdit *, 4>, 3> TMainForm::addressEdits() const {
    return {{{ui_->IPAddr1Edit, ui_->IPAddr2Edit, ui_->IPAddr3Edit, ui_->IPAddr4Edit},
             {ui_->GateWayAddr1Edit, ui_->GateWayAddr2Edit, ui_->GateWayAddr3Edit,
              ui_->GateWayAddr4Edit},
             {ui_->SubMaskAddr1Edit, ui_->SubMaskAddr2Edit, ui_->SubMaskAddr3Edit,
              ui_->SubMaskAddr4Edit}}};
}

ConfigFields TMainForm::configFields() const {
    ConfigFields fields;
    const auto edits = addressEdits();
    const std::array<std::array<QString, 4> *, 3> texts = {&fields.ipAddr, &fields.gateWayAddr,
                                                           &fields.subMaskAddr};
    for (std::size_t row = 0; row < edits.size(); ++row)
        for (std::size_t i = 0; i < 4; ++i)
            (*texts[row])[i] = edits[row][i]->text();
    fields.deviceName = ui_->DeviceNameEdit->text();
    fields.httpPassword = ui_->HTTPPasswordEdit->text();
    fields.httpUserName = ui_->HTTPUserNameEdit->text();
    fields.ethernetName = ui_->EthernetNameEdit->text();
    fields.dhcpEnable = ui_->DHCPEnableJvCheckBox->isChecked();
    fields.allServerPassword = ui_->AllServerPasswordJvCheckBox->isChecked();
    fields.protectedServerPassword = ui_->ProtectedServerPasswordJvCheckBox->isChecked();
    fields.disableServerPassword = ui_->DisableServerPasswordJvCheckBox->isChecked();
    fields.httpPort = ui_->HTTPPortCSpinEdit->value();
    return fields;
}

bool TMainForm::ValidateForm() {
    const QStringList errors = talvorn::ValidateForm(configFields());
    for (const QString &line : errors)
        addLogLine(line);
    return errors.isEmpty();
}

void TMainForm::FormToConfig() { talvorn::FormToConfig(configFields(), serverConfig_); }

void TMainForm::ConfigToForm() {
    const ConfigFields fields = talvorn::ConfigToForm(serverConfig_);
    const auto edits = addressEdits();
    const std::array<const std::array<QString, 4> *, 3> texts = {
        &fields.ipAddr, &fields.gateWayAddr, &fields.subMaskAddr};
    for (std::size_t row = 0; row < edits.size(); ++row)
        for (std::size_t i = 0; i < 4; ++i)
            edits[row][i]->setText((*texts[row])[i]);
    // The edits' limits are for typing; a text from the record is shown whole.
    TypingLimit::showWhole(ui_->DeviceNameEdit, fields.deviceName);
    TypingLimit::showWhole(ui_->HTTPPasswordEdit, fields.httpPassword);
    TypingLimit::showWhole(ui_->HTTPUserNameEdit, fields.httpUserName);
    TypingLimit::showWhole(ui_->EthernetNameEdit, fields.ethernetName);
    ui_->DHCPEnableJvCheckBox->setChecked(fields.dhcpEnable);
    ui_->ProtectedServerPasswordJvCheckBox->setChecked(fields.protectedServerPassword);
    ui_->AllServerPasswordJvCheckBox->setChecked(fields.allServerPassword);
    ui_->DisableServerPasswordJvCheckBox->setChecked(fields.disableServerPassword);
    ui_->HTTPPortCSpinEdit->setValue(fields.httpPort);
}

void TMainForm::shutdownLink() {
    moduleRow_->stopWatching(); // its thread may be asking a module who it is
    sequencer_.shutdown();
}

void TMainForm::closeEvent(QCloseEvent *event) {
    // Whatever runs ends first: no result may land in the window, or open a box, while
    // the close prompt is deciding what to keep.
    sequencer_.Abandon();
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool TMainForm::FormCloseQuery() {
    if (!FormToConfigOrReport())
        return false;
    if (ConfigChanged()) {
        switch (platform_.dialogs->confirm(QStringLiteral("Data has changed\nSave now?"))) {
        case Dialogs::Answer::Cancel:
            return false;
        case Dialogs::Answer::Yes:
            // A save that failed or whose dialog was cancelled keeps the window open, so
            // the changes the user asked to keep are not thrown away.
            if (SaveSettingsFile() != SaveOutcome::Saved)
                return false;
            break;
        case Dialogs::Answer::No:
            break;
        }
    }
    paramLines_ = QStringList{ui_->SourceDirectoryEdit->text()};
    // A source folder that cannot be kept is not worth a message at close.
    WriteParamFile(platform_.profileFolder, paramLines_);
    return true;
}

bool TMainForm::FormToConfigOrReport() {
    try {
        FormToConfig();
        return true;
    } catch (const ConversionError &error) {
        showError(QString::fromStdString(error.what()));
        return false;
    }
}

void TMainForm::SaveButtonClick() { SaveSettingsFile(); }

void TMainForm::LoadButtonClick() { LoadSettingsFile(); }

SaveOutcome TMainForm::SaveSettingsFile() {
    // The data file holds its texts in the module's code page: a character it cannot hold
    // is refused as a write refuses it, never saved as '?'.
    if (const QStringList lines = ValidateTextCharacters(configFields()); !lines.isEmpty()) {
        for (const QString &line : lines)
            addLogLine(line);
        showError(QStringLiteral("There are errors"));
        return SaveOutcome::Failed;
    }
    // The record takes the window's values first, so they stay even if the user cancels.
    if (!FormToConfigOrReport())
        return SaveOutcome::Failed;
    return talvorn::SaveSettingsFile(*platform_.dialogs, *this, serverConfig_.bytes(),
                                     configSnapshot_);
}

void TMainForm::LoadSettingsFile() {
    talvorn::LoadSettingsFile(*platform_.dialogs, *this, serverConfig_.bytes(), configSnapshot_,
                              [this] { ConfigToForm(); });
}

void TMainForm::TakeConfigSnapshot() { configSnapshot_.take(serverConfig_.bytes()); }

bool TMainForm::ConfigChanged() const {
    // Only the user's own edits count: the snapshot is compared as the window gives it
    // back, so a value the window cannot show (a flag byte of 2, a port beyond the spin
    // edit's range) is not taken for a change.
    const QSpinBox *port = ui_->HTTPPortCSpinEdit;
    const ServerConfig snapshot =
        ShownAndTakenBack(ServerConfig(configSnapshot_.bytes()), port->minimum(), port->maximum());
    return snapshot.bytes() != serverConfig_.bytes();
}

void TMainForm::FormClose() { shutDownHelp(); }

void TMainForm::setUpHelp() {
    helpFilePath_ =
        QDir::cleanPath(QDir(programFolder_).absoluteFilePath(QStringLiteral("quorvex.chm")));
    if (!QFileInfo::exists(helpFilePath_)) {
        ui_->HelpButton->hide();
        return;
    }
    helpViewer_ = platform_.helpViewer;
    if (!helpViewer_) {
        systemHelpViewer_ = std::make_unique<ChmViewerProgram>();
        helpViewer_ = systemHelpViewer_.get();
    }
    if (!helpViewer_->load())
        ui_->HelpButton->hide();
}

void TMainForm::HelpButtonClick() {
    if (helpViewer_ && !ui_->HelpButton->isHidden())
        helpViewer_->display(helpFilePath_);
}

void TMainForm::shutDownHelp() {
    // Only a successful set-up leaves the button shown, and only then can viewers exist.
    if (helpViewer_ && !ui_->HelpButton->isHidden())
        helpViewer_->closeAll();
}

void TMainForm::addLogLine(const QString &line) { ui_->LogMemo->appendPlainText(line); }

void TMainForm::clearLog() { ui_->LogMemo->clear(); }

void TMainForm::showError(const QString &text) { platform_.dialogs->error(text); }

void TMainForm::showInformation(const QString &text) { platform_.dialogs->information(text); }

void TMainForm::showProgress(std::int64_t done, std::int64_t total) {
    progressPercent_ = total > 0 ? static_cast<int>(done * 100 / total) : 0;
    QProgressBar *bar = ui_->WebPageAdvSmoothProgressBar;
    if (bar->isHidden()) {
        bar->setValue(progressPercent_);
        bar->setVisible(true);
    }
    if (!progressFrame_.isActive())
        repaintProgress();
}

void TMainForm::repaintProgress() {
    QProgressBar *bar = ui_->WebPageAdvSmoothProgressBar;
    if (bar->isHidden() || bar->value() == progressPercent_)
        return;
    // QProgressBar paints at once on a new value; inside the reader's hand-off that paint
    // would hold up the next report. The event loop paints it while the module answers.
    bar->setUpdatesEnabled(false);
    bar->setValue(progressPercent_);
    bar->setUpdatesEnabled(true);
    // The next change waits for the next frame.
    progressFrame_.start();
}

void TMainForm::hideProgress() {
    progressFrame_.stop();
    progressPercent_ = 0;
    // Hidden first: a bar reset while shown paints its drop to nothing.
    ui_->WebPageAdvSmoothProgressBar->setVisible(false);
    ui_->WebPageAdvSmoothProgressBar->setValue(0);
}

int TMainForm::progressFrameInterval() const {
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    return std::max(1, static_cast<int>(1000.0 / rate));
}

} // namespace talvorn
