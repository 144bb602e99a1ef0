/*
 * Builds the folder picker from its designer form and wires its two buttons: OK emits the list's
 * highlighted folder with the system's separators and hides the window, Cancel only hides it.
 */
#include "app/SelectDirectoryUnit.h"

#include "ui_SelectDirectoryForm.h"
#include "app/DirectoryListBox.h"

#include <QDir>

namespace talvorn {

TSelectDirectoryForm::TSelectDirectoryForm(QWidget *parent)
    : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::SelectDirectoryForm>()) {
    ui_->setupUi(this);
    connect(ui_->OKButton, &QPushButton::clicked, this, &TSelectDirectoryForm::OKButtonClick);
    connect(ui_->CancelButton, &QPushButton::clicked, this,
            &TSelectDirectoryForm::CancelButtonClick);
}

TSelectDirectoryForm::~TSelectDirectoryForm() = default;

DirectoryListBox &TSelectDirectoryForm::directoryList() {
    return *ui_->DirectoryListBox1;
}

void TSelectDirectoryForm::OKButtonClick() {
    // The folder the user highlighted, else the one open, as the system writes paths.
    emit folderChosen(QDir::toNativeSeparators(ui_->DirectoryListBox1->highlightedDirectory()));
    hide();
}

// Hiding rather than closing keeps the window and its list for the next showing.
void TSelectDirectoryForm::CancelButtonClick() {
    hide();
}

} // namespace talvorn
