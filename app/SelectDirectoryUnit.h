#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class SelectDirectoryForm;
}

namespace talvorn {

class DirectoryListBox;

// The source folder picker: one window for the whole run, only shown and hidden, so its
// list keeps the folder last shown. OK hands the folder highlighted in the list (the one
// shown, when none other is) out through folderChosen.
class TSelectDirectoryForm final : public QWidget {
    Q_OBJECT
  public:
    explicit TSelectDirectoryForm(QWidget *parent = nullptr);
    ~TSelectDirectoryForm() override;

    void OKButtonClick();
    void CancelButtonClick();

    DirectoryListBox &directoryList();

  signals:
    void folderChosen(const QString &folder);

  private:
    std::unique_ptr<Ui::SelectDirectoryForm> ui_;
};

} // namespace talvorn
