#include "app/MainUnit.h"

#include "device/ConnectAndCheck.h"
#include "device/IdentityCheck.h"
#include "ui_MainForm.h"
#include "webimage/DirectoryListBox.h"
#include "webimage/DownloadStates.h"
#include "webimage/SelectDirectoryUnit.h"
#include "webimage/WebImageBuild.h"

#include <QCloseEvent>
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
    // The picker lives as long as the window and is only shown and hidden.
    selectDirectoryForm_ = new TSelectDirectoryForm(this);
    connect(selectDirectoryForm_, &TSelectDirectoryForm::folderChosen, ui_->SourceDirectoryEdit,
            &QLineEdit::setText);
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
}

void TMainForm::FormCreate() {
    ui_->AdvPageControl1->setCurrentWidget(ui_->GeneralAdvTabSheet);
    setWindowTitle(QStringLiteral("TALVORN Web Server") + QStringLiteral(" Interface Version ") +
                   QStringLiteral("1.02"));
    session_.commsState = kIdle;
    programFolder_ = programFolderOf(platform_.programPath);
}

void TMainForm::ReadButtonClick() { StartConversation(link_, session_, kReadStart); }

void TMainForm::WriteButtonClick() { StartConversation(link_, session_, kWriteStart); }

void TMainForm::SetTimeButtonClick() { StartConversation(link_, session_, kClockSetStart); }

void TMainForm::ReadTimeButtonClick() { StartConversation(link_, session_, kClockReadStart); }

void TMainForm::DownloadWebPagesButtonClick() {
    // The image is built and checked whole before the module is touched.
    if (!BuildWebImage() || !LoadWebImage())
        return;
    StartConversation(link_, session_, kDownloadStart);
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

void TMainForm::receiveReport(const HidReport &report, int count) {
    // A short read leaves the rest of the receive report as the last report left it.
    const auto n = static_cast<std::size_t>(std::clamp(count, 0, int(kReportSize)));
    std::copy_n(report.begin(), n, session_.receiveReport.begin());
    HandleDeviceReport();
}

void TMainForm::HandleDeviceReport() {
    switch (session_.commsState) {
    case kDownloadStart:
    case kDownloadFirstChunk:
    case kDownloadChunk:
    case kDownloadDone:
    case kDownloadEnd:
        HandleDownloadState(session_, webImage_);
        break;
    case kWriteStart:
    case kReadStart:
        CheckIdentity(session_, IdentityLog::Add);
        break;
    case kClockSetStart:
        CheckIdentity(session_, IdentityLog::ClearThenAdd);
        break;
    case kClockReadStart:
        CheckIdentity(session_, IdentityLog::None);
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

void TMainForm::FormClose() {}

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
