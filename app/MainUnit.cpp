#include "app/MainUnit.h"

#include "clock/ClockConversation.h"
#include "clock/SetTimeReport.h"
#include "app/HelpViewer.h"
#include "device/ConnectAndCheck.h"
#include "device/IdentityCheck.h"
#include "ui_MainForm.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace talvorn {

TMainForm::TMainForm(const Platform &platform, QWidget *parent)
    : QWidget(parent), ui_(std::make_unique<Ui::MainForm>()), platform_(platform),
      session_(*this, [this](const HidReport &report) { link_.write(report); }),
      link_(*platform.bus, this,
            [this](const HidReport &report, int count) { receiveReport(report, count); }) {
    ui_->setupUi(this);
    setFont(windowFont());
    resize(853, 599);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    connectHandlers();
    FormCreate();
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
    connect(ui_->ClearButton, &QPushButton::clicked, this, &TMainForm::ClearButtonClick);
    connect(ui_->ExitButton, &QPushButton::clicked, this, &TMainForm::ExitButtonClick);
    connect(ui_->UsePCTimeCheckBox, &QCheckBox::toggled, this, &TMainForm::UsePCTimeCheckBoxClick);
    connect(ui_->HelpButton, &QPushButton::clicked, this, &TMainForm::HelpButtonClick);
}

void TMainForm::FormCreate() {
    ui_->AdvPageControl1->setCurrentWidget(ui_->GeneralAdvTabSheet);
    setWindowTitle(QStringLiteral("TALVORN Web Server") + QStringLiteral(" Interface Version ") +
                   QStringLiteral("1.02"));
    session_.commsState = kIdle;
    programFolder_ = programFolderOf(platform_.programPath);
    UsePCTimeCheckBoxClick();
    setUpHelp();
}

void TMainForm::ReadButtonClick() { StartConversation(link_, session_, kReadStart); }

void TMainForm::WriteButtonClick() { StartConversation(link_, session_, kWriteStart); }

void TMainForm::SetTimeButtonClick() { StartConversation(link_, session_, kClockSetStart); }

void TMainForm::ReadTimeButtonClick() { StartConversation(link_, session_, kClockReadStart); }

void TMainForm::DownloadWebPagesButtonClick() {
    StartConversation(link_, session_, kDownloadStart);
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

void TMainForm::ClearButtonClick() { ui_->LogMemo->clear(); }

void TMainForm::ExitButtonClick() { close(); }

void TMainForm::receiveReport(const HidReport &report, int count) {
    // A short read leaves the rest of the receive report as the last report left it.
    const auto n = static_cast<std::size_t>(std::clamp(count, 0, int(kReportSize)));
    std::copy_n(report.begin(), n, session_.receiveReport.begin());
    HandleDeviceReport();
}

void TMainForm::HandleDeviceReport() {
    switch (session_.commsState) {
    case kDownloadStart:
        CheckIdentity(session_, IdentityLog::Add);
        break;
    case kWriteStart:
    case kReadStart:
        CheckIdentity(session_, IdentityLog::Add);
        break;
    case kClockSetStart:
    case kClockReadStart:
    case kClockReply:
        HandleClockState(session_, [this] { return chosenClock(); });
        break;
    default:
        // No handler: the report is dropped and the state stays.
        break;
    }
}

void TMainForm::shutdownLink() { link_.shutdown(); }

void TMainForm::closeEvent(QCloseEvent *event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool TMainForm::FormCloseQuery() { return true; }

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

void TMainForm::showConfigRecord() {}

void TMainForm::showMacAddress(const QString &text) { ui_->MACAddressEdit->setText(text); }

void TMainForm::setProgressVisible(bool visible) {
    ui_->WebPageAdvSmoothProgressBar->setVisible(visible);
}

void TMainForm::setProgressPosition(int percent) {
    // Repaint only on a change, so a long download does not flood the event loop.
    if (ui_->WebPageAdvSmoothProgressBar->value() != percent)
        ui_->WebPageAdvSmoothProgressBar->setValue(percent);
}

} // namespace talvorn
