#pragma once

#include "app/ChosenModuleBus.h"
#include "app/ModuleRow.h"
#include "app/Platform.h"
#include "config/ConfigFields.h"
#include "config/ServerConfig.h"
#include "protocol/Frontend.h"
#include "app/Port1CommsUnit.h"
#include "app/ConfigSnapshot.h"
#include "app/SettingsFileCommands.h"
#include "webimage/WebImage.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>

namespace Ui {
class MainForm;
}

class QLineEdit;

namespace talvorn {

class ClockConversation;
class HelpViewer;
class TSelectDirectoryForm;

// The main window: owns the link, the sequencer's state and the configuration, and
// shows what the conversations report.
class TMainForm final : public QWidget, private Frontend {
    Q_OBJECT
public:
    explicit TMainForm(const Platform &platform, QWidget *parent = nullptr);
    ~TMainForm() override;

    // Command buttons.
    void ReadButtonClick();
    void WriteButtonClick();
    void SetTimeButtonClick();
    void ReadTimeButtonClick();
    void DownloadWebPagesButtonClick();
    void BrowseButtonClick();
    void ClearButtonClick();
    void ExitButtonClick();
    void UsePCTimeCheckBoxClick();
    void HelpButtonClick();

    // The configuration record and the window: the only ways between them.
    void SetConfigDefaults();
    // Logs one line per failed check; false when the window must not be written.
    bool ValidateForm();
    // Throws ConversionError at the first octet edit that is not an integer, with the
    // fields before it already stored.
    void FormToConfig();
    void ConfigToForm();
    ServerConfig &serverConfig() { return serverConfig_; }

    // Data files and the snapshot the close prompt compares with.
    void SaveButtonClick();
    void LoadButtonClick();
    SaveOutcome SaveSettingsFile();
    void LoadSettingsFile();
    void TakeConfigSnapshot();
    bool ConfigChanged() const;

    // Stops the reader thread and closes the device. Runs before the window goes.
    void shutdownLink();
    // A line for the log from outside the conversations (the trace's failure).
    void appendLogLine(const QString &line) { addLogLine(line); }

    Port1Comms &sequencer() { return sequencer_; }
    const QString &programFolder() const { return programFolder_; }
    const WebImage &webImage() const { return webImage_; }
    ModuleRow &moduleRow() { return *moduleRow_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    bool FormCloseQuery();
    void FormClose();
    // FormToConfig with a field that is not a number shown in an error box; false then.
    bool FormToConfigOrReport();
    void connectHandlers();
    ConfigFields configFields() const;
    std::array<std::array<QLineEdit *, 4>, 3> addressEdits() const; // IP, gateway, mask
    QFont windowFont() const;
    // The value the clock is set to: the PC's clock, or the pickers' day and time of day.
    QDateTime chosenClock() const;
    // The pickers at the local time the window opens, in the system's formats.
    void startPickersNow();
    void setUpHelp();
    void shutDownHelp();
    bool BuildWebImage();
    bool LoadWebImage();

    // Frontend
    void addLogLine(const QString &line) override;
    void clearLog() override;
    void showError(const QString &text) override;
    void showInformation(const QString &text) override;
    void showProgress(std::int64_t done, std::int64_t total) override;
    void hideProgress() override;
    void repaintProgress();
    int progressFrameInterval() const;
    void startClock(std::unique_ptr<ClockConversation> conversation);

    std::unique_ptr<Ui::MainForm> ui_;
    Platform platform_;
    QString programFolder_;
    ServerConfig serverConfig_;
    ConfigSnapshot configSnapshot_;
    QStringList paramLines_;
    ChosenModuleBus chosenBus_; // every command goes to the module the row shows chosen
    Port1Comms sequencer_;
    // The progress bar repaints at most once a display frame, whatever the module's pace.
    QTimer progressFrame_;
    int progressPercent_ = 0;
    QString helpFilePath_;
    std::unique_ptr<HelpViewer> systemHelpViewer_; // when the platform brings none
    HelpViewer *helpViewer_ = nullptr;
    WebImage webImage_;
    TSelectDirectoryForm *selectDirectoryForm_ = nullptr; // a child window, owned by Qt
    ModuleRow *moduleRow_ = nullptr;                      // in the tab bar's corner, owned by Qt
};

} // namespace talvorn
