#pragma once

#include "app/Dialogs.h"

class QWidget;

namespace talvorn {

// The real modal boxes and file dialogs.
class QtDialogs final : public Dialogs {
public:
    void setParent(QWidget *parent) { parent_ = parent; }
    void error(const QString &text) override;
    void information(const QString &text) override;
    Answer confirm(const QString &text) override;
    std::optional<QString> openFileName(const QString &filter) override;
    std::optional<QString> saveFileName(const QString &filter,
                                        const QString &defaultSuffix) override;

private:
    QWidget *parent_ = nullptr;
};

} // namespace talvorn
