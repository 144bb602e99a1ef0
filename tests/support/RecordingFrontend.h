#pragma once

#include "device/Frontend.h"

#include <QStringList>

#include <functional>

namespace talvorn::test {

// Records what a conversation shows, in order.
class RecordingFrontend final : public Frontend {
public:
    QStringList log;
    QStringList errors;
    QStringList informations;
    QStringList events; // every call, in order: "log:...", "clear", "error:...", ...
    QString mac;
    int configShown = 0;
    bool progressVisible = false;
    QList<int> progressPositions;
    // Runs inside a box, as a modal box's event loop would let other code run.
    std::function<void(const QString &)> onBox;

    void addLogLine(const QString &line) override {
        log << line;
        events << QStringLiteral("log:") + line;
    }
    void clearLog() override {
        log.clear();
        events << QStringLiteral("clear");
    }
    void showError(const QString &text) override {
        errors << text;
        events << QStringLiteral("error:") + text;
        if (onBox)
            onBox(text);
    }
    void showInformation(const QString &text) override {
        informations << text;
        events << QStringLiteral("info:") + text;
        if (onBox)
            onBox(text);
    }
    void showConfigRecord() override {
        ++configShown;
        events << QStringLiteral("config");
    }
    void showMacAddress(const QString &text) override {
        mac = text;
        events << QStringLiteral("mac:") + text;
    }
    void setProgressVisible(bool visible) override {
        progressVisible = visible;
        events << (visible ? QStringLiteral("progress:show") : QStringLiteral("progress:hide"));
    }
    void setProgressPosition(int percent) override {
        progressPositions << percent;
        events << QStringLiteral("progress:%1").arg(percent);
    }
};

} // namespace talvorn::test
