#pragma once

#include "config/ConfigBlockLayout.h"
#include "config/ServerConfig.h"
#include "device/Session.h"

#include <QString>

#include <cstdint>
#include <span>

namespace talvorn {

// States of the configuration read, each named for the reply it takes in. kReadStart
// (15) checks the identity and asks for block 0; kReadDone (20) takes the MAC address.
enum ConfigReadStates : std::uint32_t {
    kReadBlock0First = 16,
    kReadBlock0Second = 17,
    kReadBlock1First = 18,
    kReadBlock1Second = 19,
};

constexpr bool IsConfigReadState(std::uint32_t state) {
    return state >= kReadStart && state <= kReadDone;
}

// One reply of the configuration read (states 15..20). Each part's data is kept in
// `block`; block 0 reaches the record at state 17, block 1 at state 19, which then has
// the record shown. Whatever the module sends becomes the record; nothing is checked.
void HandleConfigReadState(Session &session, ServerConfig &config, ConfigBlockBuffer &block);

// Stores block 0 (addresses, flags, port) or block 1 (names) into the record; any other
// block number does nothing. Bytes are copied raw; the reserved byte and bytes 16..31 of
// the user name and password keep their values.
void UnpackConfigBlock(const ConfigBlockBuffer &block, int blockNumber, ServerConfig &config);

// "0A.1B.2C.3D.4E.5F": upper-case hex pairs with a full stop between them.
QString MacAddressText(std::span<const std::uint8_t, 6> mac);

} // namespace talvorn
