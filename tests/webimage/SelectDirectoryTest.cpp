/*
 * Drives the folder picker that the main window's Browse button shows. Each test gets a fresh
 * window and a temporary tree, and finds the picker, its folder list and the source-folder edit by
 * object name. The list holds one row for each ancestor of the open folder, starting at the root,
 * then one row per subfolder, and each row keeps its full path as user data. Browse copies an
 * existing typed folder into the picker and shows it. OK copies the opened folder back into the
 * edit, while Cancel and the close box only hide the picker, which lives on with its last folder.
 */
#include "WebImageTestSupport.h"
#include "support/WindowFixture.h"
#include "webimage/DirectoryListBox.h"
#include "webimage/SelectDirectoryUnit.h"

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
        // Cleaned, so it compares equal with list->directory(), which gives cleaned paths, as the
        // first test shows with the current folder.
        alpha = QDir::cleanPath(tree.path() + QStringLiteral("/alpha"));
        ASSERT_TRUE(QDir().mkpath(alpha + QStringLiteral("/beta")));
        ASSERT_TRUE(QDir().mkpath(alpha + QStringLiteral("/Gamma")));
        f.create();
        f.form->show();
        // Found among the window's children while still hidden: the picker is made with the
        // window, not on the first Browse.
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

    // Reads the full path stored under Qt::UserRole, not the row's text, which the double-click
    // test matches only by its ending.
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
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("SelectDirectoryForm"));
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

TEST_F(SelectDirectory, ListShowsThePathFromTheRootThenTheSubfolders) {
    list->setDirectory(alpha);
    const QStringList paths = listedPaths();
    // Each ancestor in turn, from the root.
    QStringList chain;
    // Walks up with cdUp until the root, prepending each step, so for alpha at /tmp/t/alpha the
    // chain is /, /tmp, /tmp/t, /tmp/t/alpha.
    for (QDir dir(alpha);;) {
        chain.prepend(dir.absolutePath());
        if (!dir.cdUp())
            break;
    }
    ASSERT_EQ(paths.size(), chain.size() + 2);
    EXPECT_EQ(paths.mid(0, chain.size()), chain);
    EXPECT_TRUE(QDir(paths.first()).isRoot()) << paths.first().toStdString(); // "/", "C:/"
    // beta comes before Gamma although 'G' sorts before 'b' by character code, so the subfolders
    // are ordered without regard to case.
    EXPECT_EQ(paths.mid(chain.size()),
              (QStringList{alpha + QStringLiteral("/beta"), alpha + QStringLiteral("/Gamma")}));
    EXPECT_EQ(list->currentItem()->data(Qt::UserRole).toString(), alpha);
}

TEST_F(SelectDirectory, BrowseOpensAtTheTypedFolderAndOkTakesTheOpenedOne) {
    edit->setText(alpha);
    f.click("BrowseButton");
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(list->directory(), alpha);

    // A double-click on a subfolder opens it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    // The picker must be exposed first, as asserted above, so that visualItemRect gives the row's
    // real place for the clicks that follow.
    const QList<QListWidgetItem *> found =
        list->findItems(QStringLiteral("beta"), Qt::MatchEndsWith);
    ASSERT_EQ(found.size(), 1);
    const QPoint at = list->visualItemRect(found.first()).center();
    // A single click only selects: the opened folder stays.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(list->directory(), alpha);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(list->directory(), alpha + QStringLiteral("/beta"));

    clickPicker("OKButton");
    EXPECT_TRUE(picker->isHidden());
    EXPECT_EQ(edit->text(), alpha + QStringLiteral("/beta"));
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
    // close() returns true and only hides: the picker is still found as the window's child
    // afterwards.
    EXPECT_TRUE(picker->close());
    EXPECT_TRUE(picker->isHidden());
    EXPECT_EQ(edit->text(), QStringLiteral("typed by hand"));
    // Hidden, not destroyed: the same picker, still at the folder last shown.
    EXPECT_EQ(f.form->findChild<TSelectDirectoryForm *>(), picker);
    EXPECT_EQ(list->directory(), alpha);
}

TEST_F(SelectDirectory, BrowseWithoutAnExistingFolderKeepsTheLastFolder) {
    const QString start = list->directory();
    // Both an empty text and a folder that does not exist leave the list where it was, and the
    // picker still opens.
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
    // No message box is shown for a typed folder that is missing; the picker silently keeps its
    // folder.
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
    // The list opens at the link's own path, not at the folder it points to, and the subfolders
    // are listed under that path.
    EXPECT_EQ(list->directory(), QDir::cleanPath(link));
    EXPECT_EQ(listedPaths().mid(listedPaths().size() - 2),
              (QStringList{link + QStringLiteral("/beta"), link + QStringLiteral("/Gamma")}));
}
