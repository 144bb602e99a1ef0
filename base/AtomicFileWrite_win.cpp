// The Windows stages of an atomic save, on the system's own calls so that each stage's
// failure is seen (a write into a full drive may only fail at the flush) and long paths
// (\\?\C:\...) work as they do for reading.
#include "base/AtomicFileWriteStages.h"

#include <QDir>
#include <QRandomGenerator>

#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>

namespace talvorn::detail {
namespace {

QString systemText(DWORD error) {
    wchar_t *buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    QString text = length ? QString::fromWCharArray(buffer, int(length)).trimmed()
                          : QStringLiteral("error %1").arg(error);
    if (buffer)
        LocalFree(buffer);
    // The system ends its sentences with a full stop; the message adds its own.
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// The new file beside the target, removed unless kept. Once written and closed it is held
// by a handle that may delete it: a folder moved away before the rename takes the file
// with it, out of reach of its old name, but not of the handle.
class TemporaryFile {
  public:
    ~TemporaryFile() {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
        if (!name_.empty()) {
            FILE_DISPOSITION_INFO dispose{TRUE};
            if (remover_ == INVALID_HANDLE_VALUE ||
                !SetFileInformationByHandle(remover_, FileDispositionInfo, &dispose,
                                            sizeof dispose))
                DeleteFileW(name_.c_str());
        }
        if (remover_ != INVALID_HANDLE_VALUE)
            CloseHandle(remover_);
    }
    // After the close; shared so that the rename may still move the file.
    void holdForRemoval() {
        remover_ = CreateFileW(name_.c_str(), DELETE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    DWORD create(const std::wstring &beside) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::wstring name =
                beside + L'.' +
                QString::number(QRandomGenerator::global()->generate(), 36).toStdWString();
            const HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                              FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle != INVALID_HANDLE_VALUE) {
                handle_ = handle;
                name_ = name;
                return 0;
            }
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                return error;
        }
        return ERROR_FILE_EXISTS;
    }
    HANDLE handle() const { return handle_; }
    const std::wstring &name() const { return name_; }
    bool close() { return CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }
    void keep() { name_.clear(); }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    HANDLE remover_ = INVALID_HANDLE_VALUE;
    std::wstring name_;
};

DWORD lastError(bool callFailed) {
    if (!callFailed)
        return 0;
    const DWORD error = GetLastError();
    return error ? error : ERROR_WRITE_FAULT;
}

} // namespace

std::optional<StageFailure> ReplaceAtomically(const QString &target, QByteArrayView data,
                                              bool keep) {
    const std::wstring path = QDir::toNativeSeparators(target).toStdWString();
    // Each stage in turn; a fault the tests asked for stands in for the call, which then
    // does not run, as if the system had refused it.
    std::optional<StageFailure> failure;
    const auto failed = [&](FileWriteStage stage, const auto &call) {
        if (const int injected = InjectedFault(stage))
            failure = StageFailure{stage, ErrnoText(injected)};
        else if (const DWORD error = call())
            failure = StageFailure{stage, systemText(error)};
        return failure.has_value();
    };

    TemporaryFile file;
    if (failed(FileWriteStage::Create, [&] { return file.create(path); }) || !keep)
        return failure;
    const auto writeAll = [&]() -> DWORD {
        for (qsizetype done = 0; done < data.size();) {
            const DWORD chunk = DWORD(std::min<qsizetype>(data.size() - done, 1 << 20));
            DWORD written = 0;
            if (!WriteFile(file.handle(), data.data() + done, chunk, &written, nullptr))
                return lastError(true);
            if (written == 0)
                return ERROR_DISK_FULL;
            done += written;
        }
        return 0;
    };
    if (failed(FileWriteStage::Write, writeAll) ||
        failed(FileWriteStage::Sync, [&] { return lastError(!FlushFileBuffers(file.handle())); }) ||
        failed(FileWriteStage::Close, [&] { return lastError(!file.close()); }))
        return failure;
    file.holdForRemoval();
    if (failed(FileWriteStage::Rename, [&] {
            return lastError(!MoveFileExW(file.name().c_str(), path.c_str(),
                                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
        }))
        return failure;
    file.keep();
    // MOVEFILE_WRITE_THROUGH has put the folder's entry on the disk.
    failed(FileWriteStage::SyncFolder, [] { return DWORD(0); });
    return failure;
}

} // namespace talvorn::detail
