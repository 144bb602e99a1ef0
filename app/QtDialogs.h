#pragma once

#include "app/Dialogs.h"

class QWidget;

namespace talvorn {

// The real modal boxes and file dialogs. The file dialogs start in the user's Documents
// folder, then in the folder of the file last chosen (not in the process's current folder,
// which is the program folder when started from the Start menu), and hand the name out
// with the system's separators, as the log shows it.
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
    QString startFolder() const;
    std::optional<QString> chosen(const QStringList &files);

    QWidget *parent_ = nullptr;
    QString lastFolder_;
};

} // namespace talvorn
