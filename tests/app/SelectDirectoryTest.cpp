#include "webimage/WebImageTestSupport.h"
#include "support/WindowFixture.h"
#include "app/DirectoryListBox.h"
#include "app/SelectDirectoryUnit.h"

#include <QDir>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// The main window with its picker, and a folder tree: root/alpha/{beta, Gamma}.
class SelectDirectory : public ::testing::Test {
  protected:
    WindowFixture f;
    QTemporaryDir tree;
    QString alpha;
    TSelectDirectoryForm *picker = nullptr;
    DirectoryListBox *list = nullptr;
    QLineEdit *edit = nullptr;

    void SetUp() override {
        alpha = QDir::cleanPath(tree.path() + QStringLiteral("/alpha"));
        ASSERT_TRUE(QDir().mkpath(alpha + QStringLiteral("/beta")));
        ASSERT_TRUE(QDir().mkpath(alpha + QStringLiteral("/Gamma")));
        f.create();
        f.form->show();
        picker = f.form->findChild<TSelectDirectoryForm *>(QStringLiteral("SelectDirectoryForm"));
        ASSERT_NE(picker, nullptr);
        list = picker->findChild<DirectoryListBox *>(QStringLiteral("DirectoryListBox1"));
        ASSERT_NE(list, nullptr);
        edit = f.find<QLineEdit>("SourceDirectoryEdit");
    }

    void clickPicker(const char *button) {
        QTest::mouseClick(picker->findChild<QPushButton *>(QString::fromLatin1(button)),
                          Qt::LeftButton);
    }

    QStringList listedPaths() const {
        QStringList paths;
        for (int row = 0; row < list->count(); ++row)
            paths << list->item(row)->data(Qt::UserRole).toString();
        return paths;
    }
};

} // namespace

TEST_F(SelectDirectory, PickerIsCreatedHiddenWithItsLayout) {
    EXPECT_TRUE(picker->isHidden());
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("Select Source Folder"));
    EXPECT_TRUE(picker->isWindow());
    EXPECT_EQ(picker->size(), QSize(341, 300));
    EXPECT_NE(picker->minimumSize(), picker->maximumSize()); // resizable
    for (const char *name : {"OKButton", "CancelButton"})
        EXPECT_EQ(picker->findChild<QPushButton *>(QString::fromLatin1(name))->size(),
                  QSize(75, 25));
    EXPECT_EQ(picker->findChild<QPushButton *>(QStringLiteral("OKButton"))->text(),
              QStringLiteral("OK"));
    EXPECT_EQ(picker->findChild<QPushButton *>(QStringLiteral("CancelButton"))->text(),
              QStringLiteral("Cancel"));
    EXPECT_EQ(list->accessibleName(), QStringLiteral("Folders"));
    EXPECT_EQ(list->directory(), QDir::cleanPath(QDir::currentPath()));
}

TEST_F(SelectDirectory, ListShowsThePathFromTheRootThenTheSubfoldersThenOtherDrives) {
    list->setDirectory(alpha);
    const QStringList paths = listedPaths();
    // Each ancestor in turn, from the root.
    QStringList chain;
    for (QDir dir(alpha);;) {
        chain.prepend(dir.absolutePath());
        if (!dir.cdUp())
            break;
    }
    // Every drive but the one the path is on: none on Linux, C: and Z: and more under Wine.
    const qsizetype otherDrives = QDir::drives().size() - 1;
    ASSERT_EQ(paths.size(), chain.size() + 2 + otherDrives);
    EXPECT_EQ(paths.mid(0, chain.size()), chain);
    EXPECT_TRUE(QDir(paths.first()).isRoot()) << paths.first().toStdString(); // "/", "C:/"
    EXPECT_EQ(paths.mid(chain.size(), 2),
              (QStringList{alpha + QStringLiteral("/beta"), alpha + QStringLiteral("/Gamma")}));
    for (const QString &drive : paths.mid(chain.size() + 2)) {
        EXPECT_TRUE(QDir(drive).isRoot()) << drive.toStdString();
        EXPECT_NE(drive, paths.first());
    }
    // Shown as the system writes them: "C:\" on Windows.
    EXPECT_EQ(list->item(0)->text(), QDir::toNativeSeparators(paths.first()));
    EXPECT_EQ(list->currentItem()->data(Qt::UserRole).toString(), alpha);
}

// OK takes the folder the user highlighted (a single click), else the one open; in the
// system's own form (backslashes on Windows), as the edit box, the log and the parameter
// file then show and keep it.
TEST_F(SelectDirectory, BrowseOpensAtTheTypedFolderAndOkTakesTheHighlightedOne) {
    const auto itemAt = [&](const char *name) {
        const QList<QListWidgetItem *> found =
            list->findItems(QString::fromLatin1(name), Qt::MatchEndsWith);
        return found.size() == 1 ? list->visualItemRect(found.first()).center() : QPoint(-1, -1);
    };
    edit->setText(alpha);
    f.click("BrowseButton");
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(list->directory(), alpha);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));

    // A single click only highlights: the opened folder stays, and OK takes the highlighted.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, itemAt("beta"));
    EXPECT_EQ(list->directory(), alpha);
    clickPicker("OKButton");
    EXPECT_TRUE(picker->isHidden());
    EXPECT_EQ(edit->text(), QDir::toNativeSeparators(alpha + QStringLiteral("/beta")));

    // A double-click opens a folder, and OK takes it.
    edit->setText(alpha);
    f.click("BrowseButton");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, itemAt("Gamma"));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, itemAt("Gamma"));
    EXPECT_EQ(list->directory(), alpha + QStringLiteral("/Gamma"));
    clickPicker("OKButton");
    EXPECT_EQ(edit->text(), QDir::toNativeSeparators(alpha + QStringLiteral("/Gamma")));
}

TEST_F(SelectDirectory, CancelAndCloseBoxHideWithoutChange) {
    edit->setText(QStringLiteral("typed by hand"));
    f.click("BrowseButton");
    list->setDirectory(alpha);
    clickPicker("CancelButton");
    EXPECT_TRUE(picker->isHidden());
    EXPECT_EQ(edit->text(), QStringLiteral("typed by hand"));

    f.click("BrowseButton");
    EXPECT_TRUE(picker->isVisible());
    EXPECT_TRUE(picker->close());
    EXPECT_TRUE(picker->isHidden());
    EXPECT_EQ(edit->text(), QStringLiteral("typed by hand"));
    // Hidden, not destroyed: the same picker, still at the folder last shown.
    EXPECT_EQ(f.form->findChild<TSelectDirectoryForm *>(), picker);
    EXPECT_EQ(list->directory(), alpha);
}

TEST_F(SelectDirectory, BrowseWithoutAnExistingFolderKeepsTheLastFolder) {
    const QString start = list->directory();
    for (const QString &text : {QString(), tree.path() + QStringLiteral("/missing")}) {
        edit->setText(text);
        f.click("BrowseButton");
        EXPECT_TRUE(picker->isVisible());
        EXPECT_EQ(list->directory(), start);
    }
    list->setDirectory(alpha);
    clickPicker("CancelButton");
    edit->setText(QStringLiteral("/no/such/folder/here"));
    f.click("BrowseButton");
    EXPECT_EQ(list->directory(), alpha);
    EXPECT_TRUE(f.dialogs.shown.isEmpty());
}

TEST_F(SelectDirectory, BrowseWhileShownMovesToTheTypedFolderAndStaysOpen) {
    f.click("BrowseButton");
    ASSERT_TRUE(picker->isVisible());
    // A link to a folder counts as the folder. (Windows makes a shortcut file of it instead:
    // there the typed folder is alpha itself.)
#ifdef _WIN32
    const QString link = alpha;
#else
    const QString link = tree.path() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(alpha, link));
#endif
    edit->setText(link);
    f.click("BrowseButton");
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(list->directory(), QDir::cleanPath(link));
    // The subfolders end the list, but for the other drives (under Wine, C: and Z:).
    const QStringList paths = listedPaths();
    const qsizetype otherDrives = QDir::drives().size() - 1;
    EXPECT_EQ(paths.mid(paths.size() - otherDrives - 2, 2),
              (QStringList{link + QStringLiteral("/beta"), link + QStringLiteral("/Gamma")}));
}
