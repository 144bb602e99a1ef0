#pragma once

#include <QString>

namespace talvorn {

// Everything a conversation may do to the user. The main window implements it with its
// widgets; tests implement it with a recorder.
class Frontend {
public:
    virtual ~Frontend() = default;

    virtual void addLogLine(const QString &line) = 0;
    virtual void clearLog() = 0;
    // Modal boxes with one OK button; they return when the user has closed them.
    virtual void showError(const QString &text) = 0;
    virtual void showInformation(const QString &text) = 0;
    // The configuration record as it now stands, shown in the window.
    virtual void showConfigRecord() = 0;
    virtual void showMacAddress(const QString &text) = 0;
    virtual void setProgressVisible(bool visible) = 0;
    virtual void setProgressPosition(int percent) = 0;
};

} // namespace talvorn
