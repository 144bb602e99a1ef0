#pragma once

#include "protocol/Frontend.h"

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
    bool progressVisible = false;
    QList<int> progressPositions; // in percent, as the window's bar shows them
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
    void showProgress(std::int64_t done, std::int64_t total) override {
        if (!progressVisible)
            events << QStringLiteral("progress:show");
        progressVisible = true;
        const int percent = total > 0 ? int(done * 100 / total) : 0;
        progressPositions << percent;
        events << QStringLiteral("progress:%1").arg(percent);
    }
    void hideProgress() override {
        progressVisible = false;
        progressPositions << 0;
        events << QStringLiteral("progress:0") << QStringLiteral("progress:hide");
    }
};

} // namespace talvorn::test
