#include "app/QtDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace talvorn;

namespace {

// Answers the next file dialog: notes the folder it starts in, then picks `file`.
void answerNextDialog(QString *startedIn, const QString &file) {
    QTimer::singleShot(0, [=] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        *startedIn = dialog->directory().absolutePath();
        dialog->selectFile(file);
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept, as OK does
    });
}

} // namespace

// Save File and Load File start in Documents, then where the user last chose a file, never
// in the process's current folder (the program folder, started from the Start menu).
TEST(QtDialogs, FileDialogsStartInDocumentsThenInTheFolderLastUsed) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_CONFIG_HOME");
    QStandardPaths::setTestModeEnabled(false);
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Documents")));
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("lab/site")));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString lab = home.filePath(QStringLiteral("lab"));
    const QString saved = QDir(lab).filePath(QStringLiteral("module.dat"));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QtDialogs dialogs;
    QString startedIn;
    answerNextDialog(&startedIn, saved);
    const std::optional<QString> first =
        dialogs.saveFileName(QStringLiteral("Data files (*.dat)"), QStringLiteral("dat"));
    EXPECT_EQ(startedIn, QDir(documents).absolutePath());
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, QDir::toNativeSeparators(saved));

    answerNextDialog(&startedIn, saved);
    const std::optional<QString> second =
        dialogs.openFileName(QStringLiteral("Data files (*.dat)"));
    EXPECT_EQ(startedIn, QDir(lab).absolutePath());
    EXPECT_EQ(second, first);

    // A folder that has gone since: back to Documents.
    ASSERT_TRUE(QFile::remove(saved));
    ASSERT_TRUE(QDir(lab).removeRecursively());
    answerNextDialog(&startedIn, QDir(documents).filePath(QStringLiteral("new.dat")));
    dialogs.saveFileName(QStringLiteral("Data files (*.dat)"), QStringLiteral("dat"));
    EXPECT_EQ(startedIn, QDir(documents).absolutePath());

    qputenv("HOME", oldHome);
}
