#pragma once

#include "app/Platform.h"
#include "device/DeviceLink.h"
#include "device/Frontend.h"
#include "device/Session.h"
#include "webimage/WebImage.h"

#include <QWidget>

#include <memory>

namespace Ui {
class MainForm;
}

namespace talvorn {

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

    // The sequencer: one call per report received, on the window's thread.
    void HandleDeviceReport();

    // Stops the reader thread and closes the device. Runs before the window goes.
    void shutdownLink();

    Session &session() { return session_; }
    DeviceLink &link() { return link_; }
    const QString &programFolder() const { return programFolder_; }
    Frontend &frontend() { return *this; }
    const WebImage &webImage() const { return webImage_; }
    TSelectDirectoryForm &selectDirectoryForm() { return *selectDirectoryForm_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    bool FormCloseQuery();
    void FormClose();
    void connectHandlers();
    void receiveReport(const HidReport &report, int count);
    QFont windowFont() const;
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
    Session session_;
    DeviceLink link_;
    WebImage webImage_;
    TSelectDirectoryForm *selectDirectoryForm_ = nullptr; // a child window, owned by Qt
};

} // namespace talvorn
