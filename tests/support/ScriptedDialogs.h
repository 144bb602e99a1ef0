#pragma once

#include "app/Dialogs.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

namespace talvorn::test {

// Dialogs that answer from a script and record what was shown. A file dialog or a
// confirmation with no scripted answer fails the test through `unexpected`.
class ScriptedDialogs final : public Dialogs {
public:
    QStringList errors;
    QStringList informations;
    QStringList confirmations;
    QStringList shown; // "error:...", "info:...", "confirm:...", "open", "save"
    std::deque<Answer> answers;
    std::deque<std::optional<QString>> fileNames;
    QString lastFilter;
    QString lastSuffix;
    // Runs inside any box, as the modal box's own event loop would let other code run.
    std::function<void(const QString &)> onBox;
    // Runs inside the confirmation box, before its scripted answer is given.
    std::function<void(const QString &)> onConfirm;
    int unexpected = 0;

    void error(const QString &text) override {
        errors << text;
        shown << QStringLiteral("error:") + text;
        if (onBox)
            onBox(text);
    }
    void information(const QString &text) override {
        informations << text;
        shown << QStringLiteral("info:") + text;
        if (onBox)
            onBox(text);
    }
    Answer confirm(const QString &text) override {
        confirmations << text;
        shown << QStringLiteral("confirm:") + text;
        if (onConfirm)
            onConfirm(text);
        if (answers.empty()) {
            ++unexpected;
            return Answer::Cancel;
        }
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<QString> openFileName(const QString &filter) override {
        shown << QStringLiteral("open");
        lastFilter = filter;
        return nextFileName();
    }
    std::optional<QString> saveFileName(const QString &filter,
                                        const QString &defaultSuffix) override {
        shown << QStringLiteral("save");
        lastFilter = filter;
        lastSuffix = defaultSuffix;
        return nextFileName();
    }

private:
    std::optional<QString> nextFileName() {
        if (fileNames.empty()) {
            ++unexpected;
            return std::nullopt;
        }
        auto name = fileNames.front();
        fileNames.pop_front();
        return name;
    }
};

} // namespace talvorn::test
