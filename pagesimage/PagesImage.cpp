/*
 * Packs the regular files below a folder into one little-endian byte image and reads such an image
 * back. walkPages decides what counts as a page and hands each one to Collector, which reads it
 * while keeping a running image size under kMaxImageSize. encodeImage then sorts the files by name
 * and writes the header, the entry table and the data back to back. parseImage refuses anything
 * that departs from that layout: wrong magic, version or size field, unsorted or duplicate names,
 * gaps or overlaps in the data, or trailing bytes. checkName is the one rule for names at every
 * stage.
 */
#include "pagesimage/PagesImage.h"

#include "pagesimage/PagesFolder.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <string_view>
#include <system_error>

namespace talvorn::pages {

namespace fs = std::filesystem;

namespace {

// Real folders nest no deeper than this; the bound keeps a bind-mounted loop finite.
constexpr int kMaxFolderDepth = 128;
// Files are read in steps of this size, so a small file never gets a buffer as large as the room
// left in the image.
constexpr std::size_t kReadChunk = 64 * 1024;

// Only error is set; value stays default-constructed.
template <typename T> Outcome<T> failure(std::string reason) {
    Outcome<T> outcome;
    outcome.error = std::move(reason);
    return outcome;
}

// Accepts only well-formed UTF-8: no stray continuation byte, no cut-off sequence, no overlong
// form, no surrogate and nothing past U+10FFFF. An empty string passes.
bool isValidUtf8(std::string_view text) {
    // Smallest code point each sequence length may carry; anything below is overlong.
    static constexpr std::array<std::uint32_t, 5> kMinimum{0, 0, 0x80, 0x800, 0x10000};
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t codePoint = 0;
        // The lead byte's high bits give the sequence length and its low bits the first bits of
        // the code point; a continuation byte or 0xF8 and above in lead position falls to the
        // final else.
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        // Tested as a difference so it cannot overflow; a sequence cut off by the end of the text
        // fails here.
        if (text.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each continuation adds six bits: for E2 82 AC the value goes 0x2, then 0x82, then
            // 0x20AC.
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // C0 80 decodes to 0, below the two-byte minimum 0x80, and is refused as overlong; ED A0
        // 80 decodes to 0xD800, a surrogate, and is refused too.
        if (codePoint < kMinimum[length] || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Low byte first: 0x1234 is written as 34 12.
void putU16(std::vector<std::uint8_t> &out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Low byte first: 0x12345678 is written as 78 56 34 12.
void putU32(std::vector<std::uint8_t> &out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Reads little-endian fields front to back; every read is checked against what is left.
class ByteReader {
  public:
    // The reader only views the bytes; they must outlive it.
    explicit ByteReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::size_t position() const { return m_position; }
    // Cannot underflow: the position only moves after a check that enough bytes remain.
    std::size_t remaining() const { return m_bytes.size() - m_position; }

    bool readU16(std::uint16_t &value) {
        if (remaining() < 2)
            return false;
        value = static_cast<std::uint16_t>(m_bytes[m_position] | (m_bytes[m_position + 1] << 8));
        m_position += 2;
        return true;
    }

    bool readU32(std::uint32_t &value) {
        if (remaining() < 4)
            return false;
        value = 0;
        // Built from the highest byte down, so bytes 78 56 34 12 read as 0x12345678.
        for (int k = 3; k >= 0; --k)
            value = (value << 8) | m_bytes[m_position + static_cast<std::size_t>(k)];
        m_position += 4;
        return true;
    }

    // On success bytes views the underlying bytes without copying; on failure neither bytes nor
    // the position changes.
    bool readBytes(std::size_t count, std::span<const std::uint8_t> &bytes) {
        if (remaining() < count)
            return false;
        bytes = m_bytes.subspan(m_position, count);
        m_position += count;
        return true;
    }

  private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

// One entry of the image's table as read, before its offset and size are checked against the
// layout.
struct TableEntry {
    std::string name;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// The path's UTF-8 form as plain bytes, used both in messages and as names in the image.
std::string utf8Name(const fs::path &path) {
    const std::u8string text = path.u8string();
    return {reinterpret_cast<const char *>(text.data()), text.size()};
}

std::string describe(const fs::path &path, const std::error_code &error) {
    return utf8Name(path) + ": " + error.message();
}

// Reads a whole file but never more than limit bytes, so a file that grows while it is
// read cannot push the image past its bound.
Outcome<std::vector<std::uint8_t>> readFile(const fs::path &path, std::size_t limit,
                                            const std::string &tooLarge) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const std::error_code error(errno, std::generic_category());
        return failure<std::vector<std::uint8_t>>("cannot open file: " + describe(path, error));
    }
    Outcome<std::vector<std::uint8_t>> outcome;
    std::vector<std::uint8_t> &data = outcome.value;
    while (in) {
        const std::size_t before = data.size();
        // Asks for at most one byte past the limit: with limit 100 and nothing read yet it asks
        // for 101, so a 100-byte file hits end of file while a file of 101 bytes or more crosses
        // the limit and fails. If exactly limit bytes come in without reaching the end, the next
        // pass asks for 1, gets none and the loop ends.
        const std::size_t want = std::min(kReadChunk, limit + 1 - before);
        data.resize(before + want);
        in.read(reinterpret_cast<char *>(data.data() + before), static_cast<std::streamsize>(want));
        // Shrinks back to what was really read, so a short read at the end leaves no zero padding.
        data.resize(before + static_cast<std::size_t>(in.gcount()));
        if (data.size() > limit)
            return failure<std::vector<std::uint8_t>>(tooLarge);
    }
    // Reaching end of file also ends the loop, with failbit set; only badbit means the read itself
    // failed.
    if (in.bad())
        return failure<std::vector<std::uint8_t>>("cannot read file: " + utf8Name(path));
    return outcome;
}

// Visits every file below folder that the packer packs, with its name in the image, in
// the folder's own order. page returns false to stop the walk; so does a folder that cannot
// be read, with error set. The rules of what is a page live here only.
bool walkPages(const fs::path &folder, const std::string &prefix, int depth, std::string &error,
               const std::function<bool(const fs::path &, std::string)> &page) {
    // depth is 0 for the starting folder and grows by one per folder entered.
    if (depth > kMaxFolderDepth) {
        error = "folders nested too deep: " + utf8Name(folder);
        return false;
    }
    std::error_code status;
    // Entries come in the system's order; sorting happens only when the image is encoded.
    const std::vector<fs::path> entries = listFolder(folder, status);
    if (status) {
        error = "cannot read folder: " + describe(folder, status);
        return false;
    }
    for (const fs::path &path : entries) {
        // Names use '/' between folders whatever the system's separator: c.txt in folder b under a
        // is named a/b/c.txt.
        const std::string name = prefix + utf8Name(path.filename());
        // The entry itself, links not followed, so a link to a folder is never taken for a folder
        // and entered.
        const fs::file_status own = entryStatus(path, false, status);
        if (status) {
            error = "cannot read: " + describe(path, status);
            return false;
        }
        // A real folder is walked with its own name as prefix, and any failure inside it ends the
        // whole walk.
        if (fs::is_directory(own)) {
            if (!walkPages(path, name + '/', depth + 1, error, page))
                return false;
            continue;
        }
        fs::file_status target = own;
        if (fs::is_symlink(own)) {
            // Following the link tells whether it leads to a regular file.
            target = entryStatus(path, true, status);
            // A dangling or self-referring link names no page: leave it out.
            if (target.type() == fs::file_type::not_found ||
                status == std::errc::too_many_symbolic_link_levels)
                continue;
            // Tested after the not-found check, so a dangling link is skipped even when an error
            // code comes with its not_found status.
            if (status) {
                error = "cannot read: " + describe(path, status);
                return false;
            }
        }
        // Folders reached through a link are not entered, so no link can loop the walk;
        // fifos, sockets and devices are not pages (and a fifo would block the read).
        if (!fs::is_regular_file(target))
            continue;
        // The callback decides what to do with the file; its false stops the walk, and it sets any
        // error itself.
        if (!page(path, name))
            return false;
    }
    return true;
}

// Keeps the image size the way encodeImage computes it, header plus each file's fixed entry
// fields, name and data, so files gathered here also fit its size check.
struct Collector {
    std::vector<PageFile> files;
    std::size_t imageSize = kHeaderSize;
    std::string error;

    std::string tooLarge() const {
        return "image would exceed " + std::to_string(kMaxImageSize) + " bytes";
    }

    bool addFile(const fs::path &path, std::string name) {
        // Checked first so the message names the file on disk; encodeImage applies the same rule
        // again.
        if (const std::string problem = checkName(name); !problem.empty()) {
            error = problem + ": " + utf8Name(path);
            return false;
        }
        // Refuses the next file once kMaxFileCount are held, the most encodeImage accepts.
        if (files.size() >= kMaxFileCount) {
            error = "more than " + std::to_string(kMaxFileCount) + " files";
            return false;
        }
        // The table entry's fixed fields plus the name's bytes.
        const std::size_t entrySize = kEntryFixedSize + name.size();
        if (imageSize + entrySize > kMaxImageSize) {
            error = tooLarge();
            return false;
        }
        // Cannot underflow, as the test above keeps imageSize + entrySize within the bound; room
        // is how many data bytes this file may still bring.
        const std::size_t room = kMaxImageSize - imageSize - entrySize;
        std::error_code sizeError;
        // The declared size refuses a large file without reading it; if the size cannot be had,
        // the read's own limit still holds.
        const std::uintmax_t declared = fs::file_size(path, sizeError);
        if (!sizeError && declared > room) {
            error = tooLarge();
            return false;
        }
        // Reads at most room bytes, so a file that grew after its size was taken fails with the
        // same message.
        auto read = readFile(path, room, tooLarge());
        if (!read.ok()) {
            error = read.error;
            return false;
        }
        imageSize += entrySize + read.value.size();
        files.push_back({std::move(name), std::move(read.value)});
        return true;
    }

    bool addFolder(const fs::path &folder) {
        // The walk and addFile write the same error string, so whichever stops the walk leaves its
        // reason there.
        return walkPages(folder, {}, 0, error, [this](const fs::path &path, std::string name) {
            return addFile(path, std::move(name));
        });
    }
};

} // namespace

// Returns an empty string for a valid name, otherwise the reason. A name is parts split by '/',
// none empty, "." or "..".
std::string checkName(const std::string &name) {
    if (name.empty())
        return "empty file name";
    if (name.size() > kMaxNameSize)
        return "file name longer than " + std::to_string(kMaxNameSize) + " bytes";
    if (name.find('\0') != std::string::npos)
        return "file name holds a NUL byte";
    if (!isValidUtf8(name))
        return "file name is not valid UTF-8";
    std::string_view rest = name;
    while (true) {
        // "a/b" yields a then b; "/a", "a//b" and "a/" each yield an empty part and are refused.
        const std::size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        if (component.empty() || component == "." || component == "..")
            return "file name has an empty, \".\" or \"..\" part";
        // The last part has been checked: the name is valid.
        if (slash == std::string_view::npos)
            return {};
        rest.remove_prefix(slash + 1);
    }
}

// Takes the files by value because it sorts them. Layout: header (magic, version, zero reserved
// field, file count, total size), one table entry per file (name size, name, data offset, data
// size), then all files' data back to back in table order.
Outcome<std::vector<std::uint8_t>> encodeImage(std::vector<PageFile> files) {
    using Bytes = std::vector<std::uint8_t>;
    if (files.size() > kMaxFileCount)
        return failure<Bytes>("more than " + std::to_string(kMaxFileCount) + " files");
    // std::string's byte order makes the image depend only on names and data, not on walk order,
    // and puts duplicates side by side for the check below.
    std::sort(files.begin(), files.end(),
              [](const PageFile &a, const PageFile &b) { return a.name < b.name; });

    std::size_t tableEnd = kHeaderSize;
    std::size_t imageSize = kHeaderSize;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const PageFile &file = files[i];
        if (const std::string problem = checkName(file.name); !problem.empty())
            return failure<Bytes>(problem + ": " + file.name);
        if (i > 0 && files[i - 1].name == file.name)
            return failure<Bytes>("duplicate file name: " + file.name);
        // Each term is bounded (name size, data checked against the rest), so no overflow.
        if (file.data.size() > kMaxImageSize)
            return failure<Bytes>("image would exceed " + std::to_string(kMaxImageSize) + " bytes");
        // tableEnd ends where the first file's data begins.
        tableEnd += kEntryFixedSize + file.name.size();
        // The total is known before anything is written, so the header's size field can come
        // first.
        imageSize += kEntryFixedSize + file.name.size() + file.data.size();
        if (imageSize > kMaxImageSize)
            return failure<Bytes>("image would exceed " + std::to_string(kMaxImageSize) + " bytes");
    }

    Outcome<Bytes> outcome;
    Bytes &image = outcome.value;
    image.reserve(imageSize);
    image.insert(image.end(), kMagic.begin(), kMagic.end());
    putU16(image, kFormatVersion);
    // The reserved field is written as zero; parseImage refuses any other value.
    putU16(image, 0);
    putU32(image, static_cast<std::uint32_t>(files.size()));
    putU32(image, static_cast<std::uint32_t>(imageSize));
    // Offsets count from the image's start: with data of 3 and 5 bytes they are tableEnd and
    // tableEnd + 3.
    std::size_t offset = tableEnd;
    for (const PageFile &file : files) {
        putU16(image, static_cast<std::uint16_t>(file.name.size()));
        image.insert(image.end(), file.name.begin(), file.name.end());
        putU32(image, static_cast<std::uint32_t>(offset));
        putU32(image, static_cast<std::uint32_t>(file.data.size()));
        offset += file.data.size();
    }
    for (const PageFile &file : files)
        image.insert(image.end(), file.data.begin(), file.data.end());
    return outcome;
}

// Returns the files in table order, each with a copy of its data; any departure from what
// encodeImage writes is refused with a reason.
Outcome<std::vector<PageFile>> parseImage(std::span<const std::uint8_t> image) {
    using Files = std::vector<PageFile>;
    if (image.size() < kHeaderSize)
        return failure<Files>("image shorter than its header");
    if (image.size() > kMaxImageSize)
        return failure<Files>("image larger than " + std::to_string(kMaxImageSize) + " bytes");

    ByteReader reader(image);
    std::span<const std::uint8_t> magic;
    std::uint16_t version = 0;
    std::uint16_t reserved = 0;
    std::uint32_t count = 0;
    std::uint32_t declaredSize = 0;
    // The header fields in the order encodeImage writes them; each is checked below.
    reader.readBytes(kMagic.size(), magic);
    reader.readU16(version);
    reader.readU16(reserved);
    reader.readU32(count);
    reader.readU32(declaredSize);
    if (!std::equal(magic.begin(), magic.end(), kMagic.begin(), kMagic.end()))
        return failure<Files>("not a page image (bad magic)");
    if (version != kFormatVersion)
        return failure<Files>("unsupported image format version " + std::to_string(version));
    if (reserved != 0)
        return failure<Files>("reserved header field is not zero");
    // The size field must equal the real length, so a truncated or padded image is refused before
    // its table is read.
    if (declaredSize != image.size())
        return failure<Files>("image size field " + std::to_string(declaredSize) +
                              " does not match its length " + std::to_string(image.size()));
    // Every entry takes at least its fixed fields, so a count that cannot fit what is left is
    // refused before reserve allocates for it.
    if (count > kMaxFileCount || count > reader.remaining() / kEntryFixedSize)
        return failure<Files>("file count " + std::to_string(count) + " does not fit the image");

    std::vector<TableEntry> table;
    table.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        TableEntry entry;
        std::uint16_t nameSize = 0;
        std::span<const std::uint8_t> name;
        // A field that would run past the end fails the whole parse; the reader never reads out of
        // range.
        if (!reader.readU16(nameSize) || !reader.readBytes(nameSize, name) ||
            !reader.readU32(entry.offset) || !reader.readU32(entry.size))
            return failure<Files>("entry table runs past the end of the image");
        // The packer's own name rule, so no name with an empty, "." or ".." part comes out of an
        // image.
        entry.name.assign(name.begin(), name.end());
        if (const std::string problem = checkName(entry.name); !problem.empty())
            return failure<Files>(problem + " in entry " + std::to_string(i));
        // Strictly ascending names: the packer's order, and no duplicates.
        if (!table.empty() && !(table.back().name < entry.name))
            return failure<Files>("entry " + std::to_string(i) + " is out of order");
        table.push_back(std::move(entry));
    }

    // The data of each entry follows the previous one with no gap, up to the image's end.
    std::size_t expected = reader.position();
    // A 100-byte image whose table ends at 80, with sizes 12 and 8, needs offsets 80 and 92 and
    // ends exactly at 100.
    for (std::size_t i = 0; i < table.size(); ++i) {
        // size is compared with what is left rather than added to expected, so no sum can
        // overflow; expected never passes the image's size.
        if (table[i].offset != expected || table[i].size > image.size() - expected)
            return failure<Files>("data of entry " + std::to_string(i) + " is misplaced");
        expected += table[i].size;
    }
    // With no entries at all, the table itself must end the image.
    if (expected != image.size())
        return failure<Files>("image has bytes after the last file");

    Outcome<Files> outcome;
    outcome.value.reserve(table.size());
    for (TableEntry &entry : table) {
        // Every offset and size was checked above, so subspan stays in range.
        const auto data = image.subspan(entry.offset, entry.size);
        outcome.value.push_back({std::move(entry.name), {data.begin(), data.end()}});
    }
    return outcome;
}

// The pages come in walk order with their names in the image; encodeImage sorts them.
Outcome<std::vector<PageFile>> collectPages(const fs::path &sourceFolder) {
    using Files = std::vector<PageFile>;
    // Named to the user as given; reached in the form that works at any length.
    const fs::path folder = systemFolderPath(sourceFolder);
    std::error_code error;
    // Follows a link, so a link to a folder may be given as the source.
    const fs::file_status status = entryStatus(folder, true, error);
    // Tested before error, so a missing folder is reported as not found whether or not an error
    // code came with it.
    if (status.type() == fs::file_type::not_found)
        return failure<Files>("source folder not found: " + utf8Name(sourceFolder));
    if (error)
        return failure<Files>("cannot read source folder: " + describe(sourceFolder, error));
    if (!fs::is_directory(status))
        return failure<Files>("source folder is not a folder: " + utf8Name(sourceFolder));
    Collector collector;
    if (!collector.addFolder(folder))
        return failure<Files>(std::move(collector.error));
    Outcome<Files> outcome;
    outcome.value = std::move(collector.files);
    return outcome;
}

// True at the first page found, and also when the walk fails.
bool holdsPages(const fs::path &sourceFolder) {
    bool found = false;
    std::string error;
    walkPages(systemFolderPath(sourceFolder), {}, 0, error,
              [&found](const fs::path &, const std::string &) {
        // Returning false stops the walk without setting error, so only found says a page was
        // seen.
        found = true;
        return false;
    });
    // A folder the walk cannot read may hold pages: packing it says why it cannot.
    return found || !error.empty();
}

// encodeImage sorts the collected files and checks names, count and size again before writing.
Outcome<std::vector<std::uint8_t>> pack(const fs::path &sourceFolder) {
    auto files = collectPages(sourceFolder);
    if (!files.ok())
        return failure<std::vector<std::uint8_t>>(std::move(files.error));
    return encodeImage(std::move(files.value));
}

} // namespace talvorn::pages
