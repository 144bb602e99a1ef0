#pragma once

#include "protocol/ModuleSide.h"

namespace talvorn {

// The module's side of the configuration write: stores each block part as it comes (data
// bytes as sent, report byte 3 on); a module that keeps something different flips the IP
// address's last octet.
const ModuleSide &ConfigWriteModuleSide();

// The module's side of the configuration read: each block half from what it stores, and
// its MAC address.
const ModuleSide &ConfigReadModuleSide();

// Block contents of a module as it leaves the factory, so a read right after start shows
// a plausible configuration (192.168.1.50, port 80, "TALVORN-SIM").
void LoadFactoryConfiguration(ModuleMemory &memory);

} // namespace talvorn
