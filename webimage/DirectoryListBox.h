#pragma once

#include <QListWidget>
#include <QString>

namespace talvorn {

// A folder list: the current folder's path from the root down, then its subfolders.
// Opening an entry (double-click or Enter) makes it the current folder.
class DirectoryListBox final : public QListWidget {
    Q_OBJECT
  public:
    explicit DirectoryListBox(QWidget *parent = nullptr);

    // The folder whose subfolders are listed, as an absolute path.
    QString directory() const;
    // Moves to `path` (made absolute); a path that is not a folder is ignored.
    void setDirectory(const QString &path);

  signals:
    void directoryChanged(const QString &path);

  private:
    void fill();
    void open(QListWidgetItem *item);

    QString directory_;
};

} // namespace talvorn
