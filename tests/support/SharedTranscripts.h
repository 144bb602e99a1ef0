#pragma once

#include "config/ConfigFields.h"

#include <QByteArray>

#include <string>
#include <vector>

// What a fresh front end sends for one write and one download. The window's tests and
// the command line's tests check their traffic against the same tables, so the two front
// ends cannot drift apart.
namespace talvorn::test {

// A configuration typed over the defaults: short texts leave the tails of the default
// texts behind their NUL (Lab-3 over TALVORN keeps an N, LAB3 keeps RN).
inline ConfigFields sharedWriteFields() {
    ConfigFields fields;
    fields.ipAddr = {"10", "1", "2", "3"};
    fields.gateWayAddr = {"10", "1", "2", "1"};
    fields.subMaskAddr = {"255", "255", "0", "0"};
    fields.deviceName = "Lab-3";
    fields.ethernetName = "LAB3";
    fields.httpUserName = "Ann";
    fields.httpPassword = "Secret1";
    fields.dhcpEnable = false;
    fields.protectedServerPassword = true;
    fields.allServerPassword = false;
    fields.httpPort = 8080;
    return fields;
}

inline const std::vector<std::string> kSharedWriteReports = {
    "00 53 00*63",
    "00 45 00*63",
    "00 64 00 55 0A 01 02 03 0A 01 02 01 FF FF 00 00 02 1F 90 00*46",
    "00 44 00 FF*62",
    "00 64 01 'Lab-3' 00 'N' 00*24 00 'Ann' 00*13 FF*14",
    "00 44 01 'Secret1' 00*5 'LAB3' 00 'RN' 00*9 00*4 'Ann' 00*13 FF*14",
    "00 5A 01 'Secret1' 00*5 'LAB3' 00 'RN' 00*9 00*4 'Ann' 00*13 FF*14",
};

// 73 bytes: two full chunks and a short one, which keeps bytes of the chunk before.
inline const QByteArray kSharedImage =
    "<html><head><title>TALVORN</title></head><body>Module pages</body></html>";

inline const std::vector<std::string> kSharedDownloadReports = {
    "00 53 00*63",
    "00 77 66 00*62",
    "00 77 64 '<html><head><title>TALVORN</titl' 00*30",
    "00 77 64 'e></head><body>Module pages</bod' 00*30",
    "00 77 64 'y></html>' '<body>Module pages</bod' 00*30",
    "00 77 65 'y></html>' '<body>Module pages</bod' 00*30",
};

} // namespace talvorn::test
