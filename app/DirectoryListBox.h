#pragma once

#include <QListWidget>
#include <QString>

namespace talvorn {

// A folder list: the current folder's path from the root down, then its subfolders, then
// the system's other drives (Windows). Opening an entry (double-click or Enter) makes it
// the current folder; a single click only highlights it.
class DirectoryListBox final : public QListWidget {
    Q_OBJECT
  public:
    explicit DirectoryListBox(QWidget *parent = nullptr);

    // The folder whose subfolders are listed, as an absolute path.
    QString directory() const;
    // The folder highlighted in the list (the current folder until another is clicked).
    QString highlightedDirectory() const;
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
