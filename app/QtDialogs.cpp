#include "app/QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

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

std::optional<QString> QtDialogs::openFileName(const QString &filter) {
    const QString name = QFileDialog::getOpenFileName(parent_, QString(), QString(), filter);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<QString> QtDialogs::saveFileName(const QString &filter,
                                               const QString &defaultSuffix) {
    QFileDialog dialog(parent_, QString(), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    // Replacing an existing file is not confirmed.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace talvorn
