#pragma once

#include "app/Platform.h"
#include "config/ConfigBlockLayout.h"
#include "config/ConfigFields.h"
#include "config/ServerConfig.h"
#include "device/CommandSequencer.h"
#include "device/DeviceLink.h"
#include "device/Frontend.h"
#include "device/Session.h"
#include "app/ConfigSnapshot.h"
#include "app/SettingsFileCommands.h"
#include "webimage/WebImage.h"

#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>

namespace Ui {
class MainForm;
}

class QLineEdit;

namespace talvorn {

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

    // The sequencer: one call per report received, on the window's thread.
    void HandleDeviceReport();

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

    Session &session() { return sequencer_.session(); }
    DeviceLink &link() { return sequencer_.link(); }
    CommandSequencer &sequencer() { return sequencer_; }
    const QString &programFolder() const { return programFolder_; }
    const WebImage &webImage() const { return webImage_; }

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
    void setUpHelp();
    void shutDownHelp();
    bool BuildWebImage();
    bool LoadWebImage();

    // Frontend
    void addLogLine(const QString &line) override;
    void clearLog() override;
    void showError(const QString &text) override;
    void showInformation(const QString &text) override;
    void showConfigRecord() override;
    void showMacAddress(const QString &text) override;
    void setProgressVisible(bool visible) override;
    void setProgressPosition(int percent) override;

    std::unique_ptr<Ui::MainForm> ui_;
    Platform platform_;
    QString programFolder_;
    ServerConfig serverConfig_;
    ConfigBlockBuffer configBlock_{};
    ConfigSnapshot configSnapshot_;
    QStringList paramLines_;
    CommandSequencer sequencer_;
    Session &session_; // the sequencer's
    QString helpFilePath_;
    std::unique_ptr<HelpViewer> systemHelpViewer_; // when the platform brings none
    HelpViewer *helpViewer_ = nullptr;
    WebImage webImage_;
    TSelectDirectoryForm *selectDirectoryForm_ = nullptr; // a child window, owned by Qt
};

} // namespace talvorn
