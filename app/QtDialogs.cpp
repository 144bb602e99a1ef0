/*
 * Shows the program's modal boxes and file dialogs over parent_, each under one fixed title. The
 * file dialogs start in the folder of the last file chosen while it still exists, else in the
 * user's Documents folder, else in the home folder; chosen() records each picked file's folder and
 * hands the name out with the system's separators.
 */
#include "app/QtDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

namespace talvorn {
namespace {
// The boxes' own title; the main window's caption carries the version.
const QString kBoxTitle = QStringLiteral("TALVORN Web Server");
} // namespace

void QtDialogs::error(const QString &text) {
    QMessageBox::critical(parent_, kBoxTitle, text);
}

void QtDialogs::information(const QString &text) {
    QMessageBox::information(parent_, kBoxTitle, text);
}

// Yes is the default button; No comes back as No, and any other way the box ends comes back as
// Cancel.
Dialogs::Answer QtDialogs::confirm(const QString &text) {
    const auto button = QMessageBox::question(
        parent_, kBoxTitle, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
        QMessageBox::Yes);
    if (button == QMessageBox::Yes)
        return Answer::Yes;
    if (button == QMessageBox::No)
        return Answer::No;
    return Answer::Cancel;
}

QString QtDialogs::startFolder() const {
    if (!lastFolder_.isEmpty() && QFileInfo(lastFolder_).isDir())
        return lastFolder_;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// An empty selection or an empty first name counts as no choice and leaves lastFolder_ as it was;
// only the first selected file is used.
std::optional<QString> QtDialogs::chosen(const QStringList &files) {
    if (files.isEmpty() || files.constFirst().isEmpty())
        return std::nullopt;
    const QString name = files.constFirst();
    lastFolder_ = QFileInfo(name).absolutePath();
    return QDir::toNativeSeparators(name);
}

std::optional<QString> QtDialogs::openFileName(const QString &filter) {
    QFileDialog dialog(parent_, QString(), startFolder(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return chosen(dialog.selectedFiles());
}

// The dialog adds defaultSuffix to a typed name that has none, so the name returned already
// carries it.
std::optional<QString> QtDialogs::saveFileName(const QString &filter,
                                               const QString &defaultSuffix) {
    QFileDialog dialog(parent_, QString(), startFolder(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    // Replacing an existing file is not confirmed.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return chosen(dialog.selectedFiles());
}

} // namespace talvorn
