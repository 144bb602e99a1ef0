// talvorn-module: the simulated module (the one behind --simulate) presented as a real
// USB HID device through a gadget on a USB device controller, so the utility talks to it
// through the kernel's HID drivers exactly as to a module on a cable. dummy_hcd gives a
// controller on a machine without one.

#include "sim/SimulatedModule.h"
#include "tools/module/GadgetModule.h"
#include "tools/module/UsbGadget.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>

using namespace talvorn;

namespace {

constexpr std::uint16_t kVendorId = 0x04D8;
constexpr std::uint16_t kProductId = 0xFD37;
constexpr std::uint16_t kRunningRevision = 0x0003;
constexpr unsigned kReportLength = 64;

// Vendor-defined usage, one 64-byte input and one 64-byte output report, no report IDs.
constexpr std::uint8_t kReportDescriptor[] = {
    0x06, 0x00, 0xFF, // Usage Page (vendor defined 0xFF00)
    0x09, 0x01,       // Usage (1)
    0xA1, 0x01,       // Collection (Application)
    0x15, 0x00,       //   Logical Minimum (0)
    0x26, 0xFF, 0x00, //   Logical Maximum (255)
    0x75, 0x08,       //   Report Size (8 bits)
    0x95, 0x40,       //   Report Count (64)
    0x09, 0x01,       //   Usage (1)
    0x81, 0x02,       //   Input (Data, Variable, Absolute)
    0x95, 0x40,       //   Report Count (64)
    0x09, 0x01,       //   Usage (1)
    0x91, 0x02,       //   Output (Data, Variable, Absolute)
    0xC0,             // End Collection
};

// The flags that the signal handler sets and server.run reads. A handler receives only the signal
// number, so it can reach these flags only through a variable at namespace scope.
GadgetModule::Requests requests;

// Does nothing but store one flag. SIGUSR1 asks for an unplug and SIGUSR2 for a plug-in; SIGINT,
// SIGTERM and SIGHUP, the other installed signals, all ask to stop.
void onSignal(int number) {
    switch (number) {
    case SIGUSR1:
        requests.unplug.store(true);
        break;
    case SIGUSR2:
        requests.plugIn.store(true);
        break;
    default:
        requests.stop.store(true);
        break;
    }
}

// An empty mask blocks no further signals while the handler runs.
void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a signal ends the wait in poll() at once.
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2})
        sigaction(number, &action, nullptr);
}

// An absent option counts as 0, and text that is not a number or is negative gives nullopt. For
// example "--latency-ms 20" gives 20, while "-5" or "abc" gives nullopt.
std::optional<int> count(const QCommandLineParser &parser, const QCommandLineOption &option) {
    if (!parser.isSet(option))
        return 0;
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

// Steps run in this order: parse and check every value, configure the simulated module, describe
// the gadget, install handlers, then create the gadget and serve. A bad value therefore returns
// before anything is made in configfs.
int run(QCoreApplication &app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Presents a simulated TALVORN module (USB HID 04d8:fd37) on a USB device controller "
        "through a configfs HID gadget, until SIGINT or SIGTERM. SIGUSR1 unplugs it, SIGUSR2 "
        "plugs it in again. Needs root, configfs and the kernel modules libcomposite and "
        "usb_f_hid; dummy_hcd gives a controller without hardware."));
    parser.addHelpOption();
    const QCommandLineOption revision(
        QStringLiteral("revision"),
        QStringLiteral("Device revision (bcdDevice) in hex: 0003 running (default), 0001 "
                       "program mode."),
        QStringLiteral("hex"), QStringLiteral("0003"));
    const QCommandLineOption udc(QStringLiteral("udc"),
                                 QStringLiteral("Device controller to bind to (default: the "
                                                "first in /sys/class/udc)."),
                                 QStringLiteral("name"));
    const QCommandLineOption name(QStringLiteral("name"),
                                  QStringLiteral("Name of the gadget in configfs."),
                                  QStringLiteral("name"), QStringLiteral("talvorn"));
    const QCommandLineOption latency(QStringLiteral("latency-ms"),
                                     QStringLiteral("Wait this long before each reply."),
                                     QStringLiteral("ms"));
    const QCommandLineOption stopAfter(
        QStringLiteral("stop-after"),
        QStringLiteral("Answer only the first n reports, then keep silent."), QStringLiteral("n"));
    const QCommandLineOption unplugAfter(
        QStringLiteral("unplug-after"),
        QStringLiteral("Unplug on report n, without answering it (SIGUSR2 plugs in again)."),
        QStringLiteral("n"));
    const QCommandLineOption transcript(
        QStringLiteral("transcript"),
        QStringLiteral("Write every report in both directions to <file>, one line each: OUT "
                       "or IN and the bytes on the wire in hex."),
        QStringLiteral("file"));
    const QCommandLineOption imageOut(
        QStringLiteral("image-out"),
        QStringLiteral("Write the image received to <file> at each end-of-image report."),
        QStringLiteral("file"));
    const QCommandLineOption timingOut(
        QStringLiteral("timing-out"),
        QStringLiteral("Append to <file>, at each end-of-image reply, the milliseconds since "
                       "that download's start report arrived."),
        QStringLiteral("file"));
    const QCommandLineOption serial(
        QStringLiteral("serial"),
        QStringLiteral("Serial number in the identity reply (default 74565): several modules "
                       "on one machine are told apart by it."),
        QStringLiteral("n"));
    parser.addOptions({revision, udc, name, serial, latency, stopAfter, unplugAfter, transcript,
                       imageOut, timingOut});
    // QCommandLineParser::process prints help or an unknown-option error and ends the process
    // itself, so the code below only sees a command line that parsed.
    parser.process(app);

    bool revisionOk = false;
    // Base 16: "0001" gives 1. "10000" parses to 65536 and is rejected by the check below, so the
    // cast to 16 bits further down can never truncate.
    const unsigned release = parser.value(revision).toUInt(&revisionOk, 16);
    const std::optional<int> latencyMs = count(parser, latency);
    const std::optional<int> stopAfterCount = count(parser, stopAfter);
    const std::optional<int> unplugAfterCount = count(parser, unplugAfter);
    // Parsed like the counts, so an absent --serial gives 0 here. The setter further down is
    // called only when the option was given, which keeps the module's own default.
    const std::optional<int> serialNumber = count(parser, serial);
    if (!revisionOk || release > 0xFFFF || !latencyMs || !stopAfterCount || !unplugAfterCount ||
        !serialNumber) {
        // One message covers every bad value, and the exit code is 1, the same code an exception
        // in main gives.
        std::fprintf(stderr, "talvorn-module: a revision is four hex digits, the other "
                             "values whole numbers of 0 or more\n");
        return 1;
    }

    SimulatedModule module;
    module.loadFactoryConfiguration();
    // When an option is absent, its setter still receives 0 from count().
    module.setLatency(std::chrono::milliseconds(*latencyMs));
    module.stopReplyingAfter(*stopAfterCount);
    module.unplugAfter(*unplugAfterCount);
    // Any accepted value lies between 0 and the int maximum, so it fits in 32 unsigned bits
    // unchanged.
    if (parser.isSet(serial))
        module.setSerialNumber(static_cast<std::uint32_t>(*serialNumber));

    // The default "talvorn" becomes the gadget's folder name in configfs.
    const std::string gadgetName = parser.value(name).toStdString();
    UsbGadget::Settings settings;
    settings.name = gadgetName;
    settings.vendorId = kVendorId;
    settings.productId = kProductId;
    settings.release = static_cast<std::uint16_t>(release);
    settings.manufacturer = "TALVORN";
    settings.product = "TALVORN Web Server (simulated)";
    settings.serialNumber = "talvorn-module";
    // The span views a constexpr array with static storage, so it stays valid for as long as the
    // gadget needs it.
    settings.reportDescriptor = kReportDescriptor;
    settings.reportLength = kReportLength;

    // Installed before the gadget is made. From here on, SIGINT or SIGTERM sets a flag instead of
    // ending the process, so UsbGadget's destructor can still remove whatever it created.
    installSignalHandlers();
    // Throws std::runtime_error naming the configfs file that failed. main catches it, and
    // whatever was already created is removed again by the destructor.
    UsbGadget gadget(settings);
    // Options given without a value on the command line arrive here as empty strings. An empty
    // controller name means the first one listed, as UsbGadget::bind describes.
    GadgetModule server(module, gadget,
                        {parser.value(udc).toStdString(), parser.value(transcript).toStdString(),
                         parser.value(imageOut).toStdString(),
                         parser.value(timingOut).toStdString()});
    // After run returns, the server is destroyed before the gadget because destruction follows
    // reverse declaration order, and then the configfs entries go.
    server.run(requests);
    return 0;
}

} // namespace

// The application object must exist before run() calls parser.process. Any std::exception escaping
// run is printed with the program's prefix and gives exit code 1.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("talvorn-module"));
    try {
        return run(app);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "talvorn-module: %s\n", error.what());
        return 1;
    }
}
