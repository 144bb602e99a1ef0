#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

// The README's layout table names every folder of the tree, and no folder the tree lacks:
// a folder added or moved without its row (or a row left behind) fails here.
TEST(ReadmeLayout, TableNamesEveryTopFolderOfTheTree) {
    const QString root = QStringLiteral(TALVORN_SOURCE_DIR);
    QFile readme(root + QStringLiteral("/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype table = text.indexOf(QStringLiteral("| Folder | What is there |"));
    ASSERT_GE(table, 0);

    // A row's first cell names its folders: `app/`, or `tests/`, `bench/`.
    QSet<QString> named;
    static const QRegularExpression row(QStringLiteral("^\\| ([^|]+) \\|"),
                                        QRegularExpression::MultilineOption);
    static const QRegularExpression folder(QStringLiteral("`([a-z]+)/`"));
    const QString rows = text.mid(table).section(QStringLiteral("\n\n"), 0, 0);
    for (auto cells = row.globalMatch(rows); cells.hasNext();)
        for (auto names = folder.globalMatch(cells.next().captured(1)); names.hasNext();)
            named << names.next().captured(1);

    QSet<QString> tree;
    for (const QString &entry : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (!entry.startsWith(QLatin1String("build")) && !entry.startsWith(QLatin1Char('.')) &&
            !entry.startsWith(QLatin1String("cmake-build")))
            tree << entry;

    ASSERT_FALSE(named.isEmpty());
    for (const QString &entry : tree)
        EXPECT_TRUE(named.contains(entry)) << entry.toStdString() << "/ has no row";
    for (const QString &entry : named)
        EXPECT_TRUE(tree.contains(entry)) << entry.toStdString() << "/ is no folder";
}
