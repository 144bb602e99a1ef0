#include "sim/SimulatedModuleState.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <optional>

namespace talvorn {
namespace {

constexpr QLatin1String kFormat("talvorn-simulated-module");
constexpr int kVersion = 1;
constexpr qsizetype kConfigurationSize = 4 * qsizetype(SimulatedModule::kBlockPartSize);
// A clock offset beyond a few centuries is no clock the module could show.
constexpr double kMaxClockOffsetMs = 1e13;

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

QByteArray EncodeSimulatedModuleState(const SimulatedModule::Memory &memory) {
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
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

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
    const QJsonObject object = document.object();
    if (object.value(QStringLiteral("format")).toString() != kFormat)
        return fail(QStringLiteral("no \"format\": \"%1\"").arg(kFormat));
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

    const QJsonValue offset = object.value(QStringLiteral("clock-offset-ms"));
    const double offsetMs = offset.toDouble(NAN);
    if (!offset.isDouble() || !std::isfinite(offsetMs) || std::fabs(offsetMs) > kMaxClockOffsetMs ||
        offsetMs != std::trunc(offsetMs))
        return fail(QStringLiteral("\"clock-offset-ms\" is not a whole number of milliseconds"));
    read.memory.clockOffsetMs = qint64(offsetMs);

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
    return read;
}

QString LoadSimulatedModuleState(const QString &fileName, SimulatedModule &module, bool *fresh) {
    if (fresh)
        *fresh = false;
    const QFileInfo info(fileName);
    if (!info.exists() && !info.isSymLink()) {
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
    return {};
}

QString SaveSimulatedModuleState(const QString &fileName, const SimulatedModule &module) {
    SimulatedModule::Memory memory = module.memory();
    // An image sent on and on past any module's size is kept to what a reader accepts.
    if (qsizetype(memory.image.size()) > kMaxRememberedImage) {
        memory.image.resize(std::size_t(kMaxRememberedImage));
        memory.imageComplete = false;
    }
    const QFileInfo target(fileName);
    if (target.exists() && !target.isFile())
        return QStringLiteral("is not a plain file");
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QByteArray text = EncodeSimulatedModuleState(memory);
    if (file.write(text) != text.size() || !file.commit())
        return file.errorString();
    return {};
}

} // namespace talvorn
