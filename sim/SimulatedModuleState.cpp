/*
 * Keeps the simulated module's memory and faults in a file as an indented JSON object, and ties
 * that file to each conversation's lock. Encoding writes the configuration blocks and the image as
 * hex; decoding checks each member in turn and fails with a reason on the first it does not
 * accept. Load and save add the file handling. SimulatedModuleStateFile reloads the file when a
 * conversation takes its lock and, through its Hold, saves on release, keeping the first problem
 * met until takeProblem() collects it.
 */
#include "sim/SimulatedModuleState.h"

#include "base/AtomicFileWrite.h"
#include "base/JsonDuplicateKeys.h"
#include "sim/StateFileLock.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace talvorn {
namespace {

constexpr QLatin1String kFormat("talvorn-simulated-module");
constexpr int kVersion = 1;
// The decode loop reads one byte per byte of every block part from a configuration of exactly this
// size, so the two must agree.
constexpr qsizetype kConfigurationSize = 4 * qsizetype(SimulatedModule::kBlockPartSize);
// A clock offset beyond a few centuries is no clock the module could show.
constexpr double kMaxClockOffsetMs = 1e13;
// The keys of "faults", the words of --simulate-fault.
const QString kFaultProgramMode = QStringLiteral("program-mode");
const QString kFaultNoClock = QStringLiteral("no-clock");
const QString kFaultSilentAfter = QStringLiteral("silent-after");
const QString kFaultKeepsDifferent = QStringLiteral("keeps-different");
const QString kFaultInUse = QStringLiteral("in-use");

// Accepts only a string of an even number of hex digits in either case, at most 2 * maxBytes of
// them; the length is checked before any scan. "0aFF" gives bytes 0x0a and 0xff, and "" an empty
// array.
std::optional<QByteArray> hexBytes(const QJsonValue &value, qsizetype maxBytes) {
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (text.size() > 2 * maxBytes || text.size() % 2 != 0)
        return std::nullopt;
    // Looked at digit by digit: a regular expression over the whole text gives up past
    // about 130000 digits (its match limit), which refused the state of any large image.
    const auto isHexDigit = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    if (!std::all_of(text.begin(), text.end(), isHexDigit))
        return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

} // namespace

// Blocks are flattened part by part in order, the layout decoding reads back. Every fault key is
// written, false or 0 included. The offset goes out as a JSON double, exact for whole numbers up
// to 2^53, far beyond kMaxClockOffsetMs.
QByteArray EncodeSimulatedModuleState(const SimulatedModule::Memory &memory,
                                      const SimulatedFaults &faults) {
    QByteArray configuration;
    for (const auto &block : memory.blocks)
        for (const SimulatedModule::BlockPart &part : block)
            configuration.append(reinterpret_cast<const char *>(part.data()),
                                 qsizetype(part.size()));
    const QByteArray image(reinterpret_cast<const char *>(memory.image.data()),
                           qsizetype(memory.image.size()));
    QJsonObject object;
    object.insert(QStringLiteral("format"), kFormat);
    object.insert(QStringLiteral("version"), kVersion);
    object.insert(QStringLiteral("configuration"), QString::fromLatin1(configuration.toHex()));
    object.insert(QStringLiteral("clock-offset-ms"), double(memory.clockOffsetMs));
    object.insert(QStringLiteral("image"), QString::fromLatin1(image.toHex()));
    object.insert(QStringLiteral("image-complete"), memory.imageComplete);
    QJsonObject faultObject;
    faultObject.insert(kFaultProgramMode, faults.programMode);
    faultObject.insert(kFaultNoClock, faults.noClock);
    faultObject.insert(kFaultSilentAfter, faults.silentAfter);
    faultObject.insert(kFaultKeepsDifferent, faults.keepsDifferent);
    faultObject.insert(kFaultInUse, faults.inUse);
    object.insert(QStringLiteral("faults"), faultObject);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// The first failing check returns; fail() clears the memory before returning the read.
SimulatedModuleStateRead DecodeSimulatedModuleState(const QByteArray &text) {
    SimulatedModuleStateRead read;
    auto fail = [&read](const QString &why) {
        read.error = QStringLiteral("not a simulated module's state: ") + why;
        read.memory = {};
        return read;
    };
    if (text.size() > kMaxStateFileSize)
        return fail(QStringLiteral("larger than %1 bytes").arg(kMaxStateFileSize));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (!document.isObject())
        return fail(parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                 : QStringLiteral("not an object"));
    // Qt keeps the last of two members with one key: which one the file meant is not clear.
    if (const std::optional<QString> key = FirstDuplicateKey(text))
        return fail(QStringLiteral("the key \"%1\" appears twice").arg(*key));
    const QJsonObject object = document.object();
    if (object.value(QStringLiteral("format")).toString() != kFormat)
        return fail(QStringLiteral("no \"format\": \"%1\"").arg(kFormat));
    // toInt(-1) gives -1 for a missing or non-integer version, which never matches.
    if (object.value(QStringLiteral("version")).toInt(-1) != kVersion)
        return fail(QStringLiteral("version %1 is not known")
                        .arg(object.value(QStringLiteral("version")).toVariant().toString()));

    const std::optional<QByteArray> configuration =
        hexBytes(object.value(QStringLiteral("configuration")), kConfigurationSize);
    if (!configuration || configuration->size() != kConfigurationSize)
        return fail(
            QStringLiteral("\"configuration\" is not %1 bytes of hex").arg(kConfigurationSize));
    qsizetype at = 0;
    for (auto &block : read.memory.blocks)
        for (SimulatedModule::BlockPart &part : block)
            for (std::uint8_t &byte : part)
                byte = std::uint8_t(configuration->at(at++));

    // A missing member reads as NaN and fails isfinite. 1500 is taken as 1500 ms, while 1500.5 or
    // 2e13 are refused; the range check keeps the cast to qint64 in range.
    const QJsonValue offset = object.value(QStringLiteral("clock-offset-ms"));
    const double offsetMs = offset.toDouble(NAN);
    if (!offset.isDouble() || !std::isfinite(offsetMs) || std::fabs(offsetMs) > kMaxClockOffsetMs ||
        offsetMs != std::trunc(offsetMs))
        return fail(QStringLiteral("\"clock-offset-ms\" is not a whole number of milliseconds"));
    read.memory.clockOffsetMs = qint64(offsetMs);

    // SaveSimulatedModuleState trims images to this same limit, so a file it writes is not refused
    // for image length.
    const std::optional<QByteArray> image =
        hexBytes(object.value(QStringLiteral("image")), kMaxRememberedImage);
    if (!image)
        return fail(
            QStringLiteral("\"image\" is not at most %1 bytes of hex").arg(kMaxRememberedImage));
    read.memory.image.assign(image->begin(), image->end());
    const QJsonValue complete = object.value(QStringLiteral("image-complete"));
    if (!complete.isBool())
        return fail(QStringLiteral("\"image-complete\" is not true or false"));
    read.memory.imageComplete = complete.toBool();

    // No "faults" member means no faults; a present one may name any subset, the rest staying
    // false or 0. An unknown key or a wrong type fails the whole read.
    const QJsonValue faults = object.value(QStringLiteral("faults"));
    if (faults.isUndefined())
        return read;
    if (!faults.isObject())
        return fail(QStringLiteral("\"faults\" is not an object"));
    const QJsonObject faultObject = faults.toObject();
    for (auto it = faultObject.begin(); it != faultObject.end(); ++it) {
        const QString &key = it.key();
        const QJsonValue value = it.value();
        // 12 is taken; 12.5, -1 or a string are refused, a non-number reading as -1.
        if (key == kFaultSilentAfter) {
            const double after = value.toDouble(-1);
            if (!value.isDouble() || after < 0 || after > kMaxSilentAfter ||
                after != std::trunc(after))
                return fail(QStringLiteral("\"faults\": \"silent-after\" is not a report number "
                                           "from 0 to %1")
                                .arg(kMaxSilentAfter));
            read.faults.silentAfter = int(after);
            continue;
        }
        bool *flag = key == kFaultProgramMode      ? &read.faults.programMode
                     : key == kFaultNoClock        ? &read.faults.noClock
                     : key == kFaultKeepsDifferent ? &read.faults.keepsDifferent
                     : key == kFaultInUse          ? &read.faults.inUse
                                                   : nullptr;
        if (!flag)
            return fail(QStringLiteral("\"faults\" has no fault \"%1\"; the faults are %2, %3, "
                                       "%4, %5 and %6")
                            .arg(key, kFaultProgramMode, kFaultNoClock, kFaultSilentAfter,
                                 kFaultKeepsDifferent, kFaultInUse));
        if (!value.isBool())
            return fail(QStringLiteral("\"faults\": \"%1\" is not true or false").arg(key));
        *flag = value.toBool();
    }
    return read;
}

// The out-parameters are reset first, so every error path leaves them at their defaults, and the
// module's memory changes only on success. A missing path (not a dangling symlink) or an empty
// plain file gives the factory configuration with fresh set. One byte past the limit is read, so
// decoding can tell an oversized file from one exactly at the limit.
QString LoadSimulatedModuleState(const QString &fileName, SimulatedModule &module, bool *fresh,
                                 SimulatedFaults *faults) {
    if (fresh)
        *fresh = false;
    if (faults)
        *faults = {};
    const QFileInfo info(fileName);
    // No file yet, or an empty one (mktemp's): a module fresh from the factory.
    if ((!info.exists() && !info.isSymLink()) || (info.isFile() && info.size() == 0)) {
        module.loadFactoryConfiguration();
        if (fresh)
            *fresh = true;
        return {};
    }
    if (!info.isFile())
        return QStringLiteral("is not a plain file");
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray text = file.read(kMaxStateFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    const SimulatedModuleStateRead read = DecodeSimulatedModuleState(text);
    if (!read.ok())
        return read.error;
    module.setMemory(read.memory);
    if (faults)
        *faults = read.faults;
    return {};
}

// Trimming works on a copy, so the module keeps its whole image; the trimmed image is marked
// incomplete since its tail is gone. An empty reason means the atomic write succeeded.
QString SaveSimulatedModuleState(const QString &fileName, const SimulatedModule &module,
                                 const SimulatedFaults &faults) {
    SimulatedModule::Memory memory = module.memory();
    // An image sent on and on past any module's size is kept to what a reader accepts.
    if (qsizetype(memory.image.size()) > kMaxRememberedImage) {
        memory.image.resize(std::size_t(kMaxRememberedImage));
        memory.imageComplete = false;
    }
    const QFileInfo target(fileName);
    if (target.exists() && !target.isFile())
        return QStringLiteral("is not a plain file");
    const FileWriteResult written =
        WriteFileAtomically(fileName, EncodeSimulatedModuleState(memory, faults));
    return written.reason;
}

// The same checks a save makes, without writing, so open() can refuse an unwritable file before
// any conversation changes the module.
QString CheckSimulatedStateCanBeSaved(const QString &fileName) {
    const QFileInfo target(fileName);
    if (target.exists() && !target.isFile())
        return QStringLiteral("is not a plain file");
    return CheckFileCanBeReplaced(fileName).reason;
}

// The lock on the file for one conversation; what the conversation changed is saved before
// the file's lock goes.
class SimulatedModuleStateFile::Hold final : public ModuleLock::Hold {
  public:
    Hold(std::shared_ptr<SimulatedModuleStateFile> file, std::unique_ptr<ModuleLock::Hold> lock)
        : file_(std::move(file)), lock_(std::move(lock)) {}
    // The body runs before members are destroyed, so the save happens while lock_ still holds the
    // file, and file_ keeps the state file object alive until then.
    ~Hold() override { file_->saveLocked(); }

  private:
    std::shared_ptr<SimulatedModuleStateFile> file_;
    std::unique_ptr<ModuleLock::Hold> lock_; // let go after the save
};

SimulatedModuleStateFile::SimulatedModuleStateFile(QString fileName,
                                                   std::shared_ptr<SimulatedModule> module)
    : fileName_(std::move(fileName)), module_(std::move(module)) {}

// Loads the file once and keeps its faults, then checks a later save could replace the file,
// failing now rather than when the first conversation ends. loaded_ is the baseline for
// saveLocked()'s change test.
QString SimulatedModuleStateFile::open() {
    const std::lock_guard guard(mutex_);
    bool fresh = false;
    if (const QString reason = LoadSimulatedModuleState(fileName_, *module_, &fresh, &faults_);
        !reason.isEmpty())
        return QStringLiteral("cannot load the simulated module's state: ") + reason;
    fresh_ = fresh;
    loaded_ = module_->memory();
    if (const QString reason = CheckSimulatedStateCanBeSaved(fileName_); !reason.isEmpty())
        return QStringLiteral("cannot save the simulated module's state: ") + reason;
    return {};
}

SimulatedFaults SimulatedModuleStateFile::faults() const {
    const std::lock_guard guard(mutex_);
    return faults_;
}

// Another holder gives an empty lock marked in use; a failure to lock gives an empty attempt and
// records the first problem; success reloads the file, picking up what another process saved, and
// returns a Hold that saves on release. shared_from_this() needs this object owned by a
// std::shared_ptr.
ModuleLock::Attempt SimulatedModuleStateFile::lock(const std::string &path) {
    StateFileLockAttempt attempt = LockStateFile(fileName_);
    if (attempt.inUse)
        return {ModuleLock(), true};
    if (!attempt.hold) {
        // Not locked, so not loaded or saved either: the conversation goes on with what the
        // module holds, and the command hears of it.
        const std::lock_guard guard(mutex_);
        if (problem_.isEmpty())
            problem_ = QStringLiteral("cannot lock the simulated module's state: ") + attempt.error;
        return {};
    }
    loadLocked();
    return {ModuleLock(std::make_unique<Hold>(shared_from_this(), std::move(attempt.hold)), path),
            false};
}

// Each problem is handed out once, then cleared.
QString SimulatedModuleStateFile::takeProblem() {
    const std::lock_guard guard(mutex_);
    return std::exchange(problem_, QString());
}

// Runs with the state file locked and takes this object's mutex itself. On failure the module
// keeps the memory it had, and loadFailed_ stops the save at release.
void SimulatedModuleStateFile::loadLocked() {
    const std::lock_guard guard(mutex_);
    bool fresh = false;
    SimulatedFaults faults;
    const QString reason = LoadSimulatedModuleState(fileName_, *module_, &fresh, &faults);
    loadFailed_ = !reason.isEmpty();
    if (loadFailed_) {
        if (problem_.isEmpty())
            problem_ = QStringLiteral("cannot load the simulated module's state: ") + reason;
        return;
    }
    fresh_ = fresh;
    faults_ = faults;
    loaded_ = module_->memory();
}

// Nothing is written when memory equals what was loaded, unless the file was fresh, so a missing
// or empty file gets the factory configuration written once. After a save, loaded_ moves to the
// saved memory, so an unchanged next conversation writes nothing.
void SimulatedModuleStateFile::saveLocked() {
    const std::lock_guard guard(mutex_);
    // A file that could not be read is not ours to replace.
    if (loadFailed_)
        return;
    const SimulatedModule::Memory now = module_->memory();
    if (!fresh_ && now == loaded_)
        return;
    if (const QString reason = SaveSimulatedModuleState(fileName_, *module_, faults_);
        !reason.isEmpty()) {
        if (problem_.isEmpty())
            problem_ = QStringLiteral("cannot save the simulated module's state: ") + reason;
        return;
    }
    fresh_ = false;
    loaded_ = now;
}

} // namespace talvorn
