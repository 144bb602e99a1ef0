#pragma once

#include "sim/SimulatedModule.h"

#include <QByteArray>
#include <QString>

namespace talvorn {

// A simulated module that remembers between runs (talvorn-cli --simulate-state FILE): its
// memory in a small JSON file, bytes as hexadecimal text.
//
//   {
//     "format": "talvorn-simulated-module",
//     "version": 1,
//     "configuration": "<496 hex digits: block 0 part 0, block 0 part 1, block 1 part 0,
//                        block 1 part 1, 62 bytes each, as the module received them>",
//     "clock-offset-ms": <the module's clock minus the computer's, in milliseconds>,
//     "image": "<hex digits of the last image received>",
//     "image-complete": <true when its end-image report came>
//   }
//
// The file is written whole or not at all, and read with every length checked.

// The largest image the file keeps: far more than any module takes.
inline constexpr qsizetype kMaxRememberedImage = 1024 * 1024;
// The largest state file read: the image as hex and a little more.
inline constexpr qint64 kMaxStateFileSize = 2 * kMaxRememberedImage + 4096;

QByteArray EncodeSimulatedModuleState(const SimulatedModule::Memory &memory);

struct SimulatedModuleStateRead {
    SimulatedModule::Memory memory;
    QString error; // empty on success

    bool ok() const { return error.isEmpty(); }
};
SimulatedModuleStateRead DecodeSimulatedModuleState(const QByteArray &text);

// Loads the file into the module. A file that does not exist yet is a module fresh from the
// factory: the module's factory configuration is loaded and `fresh` is set. On any other
// problem the module is left as it was and the reason is returned.
QString LoadSimulatedModuleState(const QString &fileName, SimulatedModule &module,
                                 bool *fresh = nullptr);

// Saves the module's memory to the file, replacing it whole. The reason when it cannot.
QString SaveSimulatedModuleState(const QString &fileName, const SimulatedModule &module);

} // namespace talvorn
