/*
 * Builds a single-selection folder list in which every item carries its absolute path in a data
 * role. setDirectory checks and cleans the path, stores it, rebuilds the list through fill, and
 * signals only when the folder really changed. Activating an item goes through open back into
 * setDirectory, so each move is a full rebuild from the new folder. fill lists the chain from the
 * root down, then the subfolders one level deeper, then the other drive roots at level zero.
 */
#include "app/DirectoryListBox.h"

#include <QDir>
#include <QFileInfo>
#include <QStyle>

namespace talvorn {
namespace {

// The item's text is indented and may be a native-separator root, so the path is read from this
// role and never from the text.
constexpr int kPathRole = Qt::UserRole;
constexpr int kIndentPerLevel = 2;

QListWidgetItem *folderItem(const QIcon &icon, const QString &name, const QString &path,
                            int level) {
    // Depth is shown as leading spaces, so level 3 gets six; the accessible text stays the bare
    // name.
    auto *item =
        new QListWidgetItem(icon, QString(level * kIndentPerLevel, QLatin1Char(' ')) + name);
    item->setData(kPathRole, path);
    item->setData(Qt::AccessibleTextRole, name);
    return item;
}

} // namespace

DirectoryListBox::DirectoryListBox(QWidget *parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemActivated, this, &DirectoryListBox::open);
    setDirectory(QDir::currentPath());
}

QString DirectoryListBox::directory() const {
    return directory_;
}

QString DirectoryListBox::highlightedDirectory() const {
    const QListWidgetItem *item = currentItem();
    return item && item->isSelected() ? item->data(kPathRole).toString() : directory_;
}

void DirectoryListBox::setDirectory(const QString &path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return;
    const QString absolute = QDir::cleanPath(info.absoluteFilePath());
    // fill runs even when the folder is unchanged, so setting the same folder again refreshes its
    // subfolders without emitting directoryChanged.
    const bool changed = absolute != directory_;
    directory_ = absolute;
    fill();
    if (changed)
        emit directoryChanged(directory_);
}

void DirectoryListBox::open(QListWidgetItem *item) {
    if (item)
        setDirectory(item->data(kPathRole).toString());
}

void DirectoryListBox::fill() {
    clear();
    // The path from the root down: each folder's parent until there is none.
    QStringList chain;
    QDir dir(directory_);
    chain.prepend(dir.absolutePath());
    while (dir.cdUp())
        chain.prepend(dir.absolutePath());

    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    int level = 0;
    QListWidgetItem *current = nullptr;
    for (const QString &folder : chain) {
        const QString name = QDir(folder).dirName();
        // A root has no folder name, so it shows its native path instead.
        current = folderItem(openIcon, name.isEmpty() ? QDir::toNativeSeparators(folder) : name,
                             folder, level++);
        addItem(current);
    }
    const QDir here(directory_);
    const QStringList subfolders =
        here.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : subfolders)
        addItem(folderItem(closedIcon, name, here.filePath(name), level));
    // Every other drive, so the list can reach it (one root only, elsewhere).
    const QIcon driveIcon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (const QFileInfo &drive : QDir::drives()) {
        const QString root = QDir::cleanPath(drive.absoluteFilePath());
        if (root.compare(chain.constFirst(), Qt::CaseInsensitive) != 0)
            addItem(folderItem(driveIcon, QDir::toNativeSeparators(root), root, 0));
    }
    // The last chain item is the current folder itself, so after each fill it is highlighted and
    // highlightedDirectory returns it.
    setCurrentItem(current);
}

} // namespace talvorn
