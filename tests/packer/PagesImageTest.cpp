#include "PackerTestSupport.h"
#include "pagesimage/PagesFolder.h"
#include "pagesimage/PagesImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <functional>
#include <random>

using namespace talvorn::pages;
using namespace talvorn::pages::test;
namespace fs = std::filesystem;

namespace {

std::string hex(const std::vector<std::uint8_t> &bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        if (!text.empty())
            text += ' ';
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

// A small site: nested folders, a blank in a name, an empty file and binary data.
std::vector<PageFile> sampleSite() {
    return {
        {"index.htm", bytesOf("<html>home</html>")},
        {"my page.htm", bytesOf("<p>blank in the name</p>")},
        {"empty.txt", {}},
        {"css/site.css", bytesOf("body{}")},
        {"img/icons/logo.gif", {0x47, 0x49, 0x46, 0x00, 0xFF, 0x80}},
    };
}

std::vector<PageFile> sortedByName(std::vector<PageFile> files) {
    std::sort(files.begin(), files.end(),
              [](const PageFile &a, const PageFile &b) { return a.name < b.name; });
    return files;
}

void writeTree(const fs::path &root, const std::vector<PageFile> &files) {
    for (const PageFile &file : files)
        writeFile(root / file.name, file.data);
}

std::vector<std::uint8_t> encodeOrDie(std::vector<PageFile> files) {
    auto image = encodeImage(std::move(files));
    EXPECT_TRUE(image.ok()) << image.error;
    return image.value;
}

// {"a": empty, "b.txt": "hi"} as the format lays it out.
const std::vector<std::uint8_t> kTwoFileImage{
    'T', 'V', 'P', 'G', 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00,
    0x01, 0x00, 'a', 0x2A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x05, 0x00, 'b', '.', 't', 'x', 't', 0x2A, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
    'h', 'i'};

} // namespace

TEST(PagesImage, EncodesTheDocumentedLayout) {
    // Input order does not matter: entries come out in name order.
    EXPECT_EQ(hex(encodeOrDie({{"b.txt", bytesOf("hi")}, {"a", {}}})), hex(kTwoFileImage));

    const std::vector<std::uint8_t> emptyImage{'T', 'V', 'P', 'G', 1, 0, 0, 0,
                                               0,   0,   0,   0,   16, 0, 0, 0};
    EXPECT_EQ(hex(encodeOrDie({})), hex(emptyImage));
    const auto parsed = parseImage(emptyImage);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_TRUE(parsed.value.empty());
}

TEST(PagesImage, PackedFolderParsesBackToTheSameFiles) {
    TempFolder temp;
    const fs::path root = temp.path() / "My Web";
    writeTree(root, sampleSite());
    fs::create_directories(root / "empty folder" / "inner");

    const auto image = pack(root);
    ASSERT_TRUE(image.ok()) << image.error;
    const auto files = parseImage(image.value);
    ASSERT_TRUE(files.ok()) << files.error;
    EXPECT_EQ(files.value, sortedByName(sampleSite()));
}

// A source folder past the 260 characters of a classic Windows path, named as it is, with a
// trailing separator, or (on Windows) with the \\?\ prefix, packed from a current folder
// that holds other pages: the folder's own pages are packed, names and contents alike. On
// Windows the run time's folder listing once gave the current folder's names here.
TEST(PagesImage, ALongFolderPacksItsOwnPages) {
    TempFolder temp;
    fs::path folder = temp.path();
    for (int i = 0; i < 12; ++i)
        folder /= "abcdefghijklmnopqrstuvwxyz";
    folder /= "site";
    const std::vector<PageFile> site = {
        {"a.htm", bytesOf("<p>a</p>")},
        {"b.htm", bytesOf("<p>b</p>")},
        {"index.htm", bytesOf("<p>site</p>")},
        {"sub/s.htm", bytesOf("<p>s</p>")},
    };
    // Made with Qt, which takes a long path on Windows; the run time's own calls do not.
    for (const PageFile &file : site) {
        const QString path = QString::fromStdWString((folder / file.name).wstring());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(reinterpret_cast<const char *>(file.data.data()),
                            qint64(file.data.size())),
                  qint64(file.data.size()));
    }
    const fs::path decoy = temp.path() / "cwd";
    writeTree(decoy, {{"index.htm", bytesOf("<p>cwd</p>")}, {"ZZZ-from-cwd.txt", {}}});
    ASSERT_GT(folder.native().size(), 260u);

    std::vector<fs::path> spellings = {folder,
                                       fs::path(folder.native() + fs::path::preferred_separator)};
#ifdef _WIN32
    spellings.push_back(systemFolderPath(folder));
#endif
    const fs::path before = fs::current_path();
    fs::current_path(decoy);
    for (const fs::path &spelling : spellings) {
        SCOPED_TRACE(spelling.string());
        EXPECT_TRUE(holdsPages(spelling));
        const auto files = collectPages(spelling);
        ASSERT_TRUE(files.ok()) << files.error;
        EXPECT_EQ(sortedByName(files.value), sortedByName(site));
    }
    fs::current_path(before);
}

#ifdef _WIN32
// Names Windows keeps for its devices (CON, NUL, AUX.htm ...) are files like any other in a
// folder of pages: packed, not taken for the devices.
TEST(PagesImage, NamesWindowsKeepsForDevicesArePackedAsFiles) {
    TempFolder temp;
    const fs::path folder = temp.path() / "site";
    fs::create_directories(folder);
    const std::vector<PageFile> site = {{"aux.htm", bytesOf("<p>aux</p>")},
                                        {"con", bytesOf("con")},
                                        {"index.htm", bytesOf("<p>site</p>")},
                                        {"nul", bytesOf("nul")}};
    // Such a name is a file only in the \\?\ form of its path.
    for (const PageFile &file : site)
        writeFile(systemFolderPath(folder) / file.name, file.data);
    const auto files = collectPages(folder);
    // Gone the same way before the temporary folder is: its removal would open the devices.
    for (const PageFile &file : site)
        fs::remove(systemFolderPath(folder) / file.name);
    ASSERT_TRUE(files.ok()) << files.error;
    EXPECT_EQ(sortedByName(files.value), sortedByName(site));
}
#endif

TEST(PagesImage, OutputDependsOnlyOnTheFiles) {
    // Directory listing order follows creation order on many file systems.
    TempFolder temp;
    std::vector<PageFile> reversed = sampleSite();
    std::reverse(reversed.begin(), reversed.end());
    writeTree(temp.path() / "forward", sampleSite());
    writeTree(temp.path() / "reverse", reversed);

    const auto first = pack(temp.path() / "forward");
    const auto again = pack(temp.path() / "forward");
    const auto other = pack(temp.path() / "reverse");
    ASSERT_TRUE(first.ok() && again.ok() && other.ok());
    EXPECT_EQ(first.value, again.value);
    EXPECT_EQ(first.value, other.value);
}

#ifndef _WIN32 // POSIX links, pipes and permissions
TEST(PagesImage, LinksAndSpecialFiles) {
    TempFolder temp;
    const fs::path root = temp.path() / "web";
    writeTree(root, {{"index.htm", bytesOf("home")}, {"sub/page.htm", bytesOf("page")}});
    writeFile(temp.path() / "shared.css", bytesOf("shared"));
    fs::create_symlink("index.htm", root / "alias.htm");
    fs::create_symlink(temp.path() / "shared.css", root / "shared.css");
    fs::create_symlink(root, root / "sub" / "loop");     // would recurse forever if followed
    fs::create_symlink(temp.path() / "other", root / "elsewhere"); // a folder outside
    fs::create_directories(temp.path() / "other");
    writeFile(temp.path() / "other" / "hidden.htm", bytesOf("outside folder"));
    fs::create_symlink("missing.htm", root / "dangling.htm");
    fs::create_symlink("self.htm", root / "self.htm");
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0); // reading it would block

    const auto image = pack(root);
    ASSERT_TRUE(image.ok()) << image.error;
    const auto files = parseImage(image.value);
    ASSERT_TRUE(files.ok()) << files.error;
    const std::vector<PageFile> expected{{"alias.htm", bytesOf("home")},
                                         {"index.htm", bytesOf("home")},
                                         {"shared.css", bytesOf("shared")},
                                         {"sub/page.htm", bytesOf("page")}};
    EXPECT_EQ(files.value, expected);

    // The source folder itself may be a link to the folder.
    fs::create_symlink(root, temp.path() / "web link");
    const auto throughLink = pack(temp.path() / "web link");
    ASSERT_TRUE(throughLink.ok()) << throughLink.error;
    EXPECT_EQ(throughLink.value, image.value);
}
#endif

TEST(PagesImage, PackFailsWithAReason) {
    TempFolder temp;
    writeFile(temp.path() / "plain.txt", bytesOf("x"));
    writeFile(temp.path() / "badname" / "\xFF.htm", bytesOf("x"));
    writeFile(temp.path() / "big" / "huge.bin", {});
    fs::resize_file(temp.path() / "big" / "huge.bin", kMaxImageSize); // sparse

    const struct {
        fs::path source;
        std::string reason;
    } cases[] = {
        {temp.path() / "missing", "source folder not found: "},
        {"", "source folder not found: "},
        {temp.path() / "plain.txt", "source folder is not a folder: "},
#ifndef _WIN32 // Windows names are UTF-16: any of them is valid UTF-8 in the image
        {temp.path() / "badname", "not valid UTF-8"},
#endif
        {temp.path() / "big", "image would exceed 16777216 bytes"},
    };
    for (const auto &c : cases) {
        const auto image = pack(c.source);
        EXPECT_FALSE(image.ok()) << c.source;
        EXPECT_NE(image.error.find(c.reason), std::string::npos) << image.error;
    }
}

#ifndef _WIN32 // POSIX links, pipes and permissions
TEST(PagesImage, PackFailsOnAnUnreadableFile) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    TempFolder temp;
    writeFile(temp.path() / "web" / "secret.htm", bytesOf("x"));
    fs::permissions(temp.path() / "web" / "secret.htm", fs::perms::none);
    writeFile(temp.path() / "web2" / "locked" / "page.htm", bytesOf("x"));
    fs::permissions(temp.path() / "web2" / "locked", fs::perms::none);

    const auto file = pack(temp.path() / "web");
    EXPECT_NE(file.error.find("cannot open file: "), std::string::npos) << file.error;
    const auto folder = pack(temp.path() / "web2");
    EXPECT_NE(folder.error.find("cannot read folder: "), std::string::npos) << folder.error;
    fs::permissions(temp.path() / "web2" / "locked", fs::perms::owner_all);
}
#endif

TEST(PagesImage, EncodeRejectsWhatTheFormatCannotHold) {
    const std::string longest(kMaxNameSize, 'n');
    EXPECT_TRUE(encodeImage({{longest, {}}}).ok());
    EXPECT_TRUE(encodeImage({{"caf\xC3\xA9/\xE2\x82\xAC.htm", {}}}).ok()); // UTF-8 is fine

    const struct {
        std::string name;
        std::string reason;
    } badNames[] = {
        {"", "empty file name"},
        {longest + "n", "longer than 1024"},
        {std::string("a\0b", 3), "NUL"},
        {"\xC0\xAF", "UTF-8"},         // overlong '/'
        {"\xED\xA0\x80", "UTF-8"},     // surrogate
        {"\xE2\x82", "UTF-8"},         // cut short
        {"/index.htm", "empty"},
        {"css/", "empty"},
        {"css//site.css", "empty"},
        {"./index.htm", "\".\""},
        {"../index.htm", "\"..\""},
        {"css/../index.htm", "\"..\""},
    };
    for (const auto &c : badNames) {
        const auto image = encodeImage({{c.name, {}}});
        EXPECT_FALSE(image.ok()) << c.name;
        EXPECT_NE(image.error.find(c.reason), std::string::npos) << image.error;
    }

    EXPECT_NE(encodeImage({{"a", {}}, {"b", {}}, {"a", bytesOf("x")}}).error.find("duplicate"),
              std::string::npos);

    std::vector<PageFile> tooMany(kMaxFileCount + 1);
    for (std::size_t i = 0; i < tooMany.size(); ++i)
        tooMany[i].name = std::to_string(i);
    EXPECT_FALSE(encodeImage(tooMany).ok());

    // The largest file that still fits, and one byte more.
    const std::size_t room = kMaxImageSize - kHeaderSize - kEntryFixedSize - 1;
    EXPECT_TRUE(encodeImage({{"f", std::vector<std::uint8_t>(room)}}).ok());
    EXPECT_FALSE(encodeImage({{"f", std::vector<std::uint8_t>(room + 1)}}).ok());
}

TEST(PagesImage, ParseRejectsMalformedImages) {
    using Patch = std::function<void(std::vector<std::uint8_t> &)>;
    auto set = [](std::size_t at, std::vector<std::uint8_t> bytes) -> Patch {
        return [at, bytes](std::vector<std::uint8_t> &image) {
            std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<long>(at));
        };
    };
    // Offsets into kTwoFileImage: header 0..15, entry "a" 16..26, entry "b.txt" 27..41.
    const struct {
        const char *what;
        Patch patch;
        std::string reason;
    } cases[] = {
        {"empty buffer", [](auto &image) { image.clear(); }, "shorter than its header"},
        {"header cut short", [](auto &image) { image.resize(15); }, "shorter than its header"},
        {"bad magic", set(0, {'T', 'V', 'P', 'X'}), "bad magic"},
        {"newer version", set(4, {2}), "version 2"},
        {"reserved field", set(6, {1}), "reserved"},
        {"size field too large", set(12, {45}), "does not match"},
        {"size field too small", set(12, {43}), "does not match"},
        {"huge file count", set(8, {0xFF, 0xFF, 0xFF, 0xFF}), "does not fit"},
        {"one entry too many", set(8, {3}), "does not fit"},
        {"one entry too few", set(8, {1}), "misplaced"},
        {"name runs past the end", set(16, {0xFF, 0xFF}), "past the end"},
        {"empty name", set(16, {0}), "empty file name"},
        {"name with a NUL", set(18, {0}), "NUL"},
        {"name not UTF-8", set(18, {0xFF}), "UTF-8"},
        {"absolute name", set(18, {'/'}), "empty"},
        {"parent in name", set(29, {'.', '.', '/', 'x', 'y'}), "\"..\""},
        {"names out of order", set(18, {'c'}), "out of order"},
        {"offset past the end", set(34, {0xFF, 0xFF, 0xFF, 0x7F}), "misplaced"},
        {"size past the end", set(38, {0xFF, 0xFF, 0xFF, 0xFF}), "misplaced"},
        {"data overlaps the table", set(34, {41}), "misplaced"},
        {"gap before the data", set(34, {43}), "misplaced"},
        {"bytes after the last file",
         [](auto &image) {
             image.push_back(0);
             image[12] = 45;
         },
         "after the last file"},
    };
    for (const auto &c : cases) {
        std::vector<std::uint8_t> image = kTwoFileImage;
        c.patch(image);
        image.shrink_to_fit(); // so a read past the end lands outside the allocation
        const auto files = parseImage(image);
        EXPECT_FALSE(files.ok()) << c.what;
        EXPECT_NE(files.error.find(c.reason), std::string::npos) << c.what << ": " << files.error;
    }

    // Equal names are out of order too.
    std::vector<std::uint8_t> duplicate = encodeOrDie({{"a", {}}, {"b", {}}});
    *std::find(duplicate.begin() + kHeaderSize, duplicate.end(), 'b') = 'a';
    EXPECT_NE(parseImage(duplicate).error.find("out of order"), std::string::npos);

    const std::vector<std::uint8_t> oversized(kMaxImageSize + 1);
    EXPECT_NE(parseImage(oversized).error.find("larger than"), std::string::npos);
}

TEST(PagesImage, ParseRejectsEveryTruncation) {
    const std::vector<std::uint8_t> image = encodeOrDie(sampleSite());
    ASSERT_TRUE(parseImage(image).ok());
    for (std::size_t length = 0; length < image.size(); ++length) {
        const std::vector<std::uint8_t> cut(image.begin(),
                                            image.begin() + static_cast<long>(length));
        EXPECT_FALSE(parseImage(cut).ok()) << "length " << length;
    }
}

TEST(PagesImage, ParseAcceptsOnlyCanonicalImages) {
    // Random damage either fails to parse or yields files that encode to the same bytes:
    // a reader never takes a damaged image for something else.
    const std::vector<std::uint8_t> original = encodeOrDie(sampleSite());
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> position(0, original.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    std::uniform_int_distribution<int> changes(1, 3);
    int accepted = 0;
    for (int round = 0; round < 5000; ++round) {
        std::vector<std::uint8_t> image = original;
        for (int k = changes(random); k > 0; --k)
            image[position(random)] = static_cast<std::uint8_t>(value(random));
        const auto files = parseImage(image);
        if (!files.ok())
            continue;
        ++accepted;
        EXPECT_EQ(hex(encodeOrDie(files.value)), hex(image)) << "round " << round;
    }
    // Damage confined to file data still parses; make sure that path was exercised.
    EXPECT_GT(accepted, 0);
}
