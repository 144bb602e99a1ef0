#include "ConfigTestSupport.h"

#include "config/ConfigMapping.h"
#include "config/ConfigValidation.h"

#include <gtest/gtest.h>

#include <functional>

using namespace talvorn;
using namespace talvorn::test;

namespace {

struct ValidationCase {
    const char *name;
    std::function<void(ConfigFields &)> edit; // applied to the default window
    QStringList lines;
};

void PrintTo(const ValidationCase &c, std::ostream *os) {
    *os << c.name;
}

class Validation : public testing::TestWithParam<ValidationCase> {};

TEST_P(Validation, LogsOneLinePerFailedRuleInOrder) {
    ConfigFields fields = ConfigToForm(defaultConfig());
    GetParam().edit(fields);
    EXPECT_EQ(ValidateForm(fields), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    ConfigValidation, Validation,
    testing::Values(ValidationCase{"Defaults", [](ConfigFields &) {}, {}},
                    ValidationCase{"OutOfRangeOctetsPass",
                                   [](ConfigFields &f) {
                                       f.ipAddr[2] = "300";
                                       f.gateWayAddr[0] = "-1";
                                   },
                                   {}},
                    ValidationCase{"EmptySubmaskOctet",
                                   [](ConfigFields &f) { f.subMaskAddr[1] = ""; },
                                   {"Invalid Submask"}},
                    ValidationCase{"OneLinePerGroup",
                                   [](ConfigFields &f) {
                                       f.ipAddr[1] = "x";
                                       f.ipAddr[2] = "y";
                                   },
                                   {"Invalid IP Address"}},
                    ValidationCase{"LastGatewayOctet",
                                   [](ConfigFields &f) { f.gateWayAddr[3] = "1.5"; },
                                   {"Invalid Gateway Address"}},
                    ValidationCase{"EverythingWrongInOrder",
                                   [](ConfigFields &f) {
                                       f.ipAddr[3] = "a";
                                       f.gateWayAddr[0] = "";
                                       f.subMaskAddr[2] = "255.";
                                       f.protectedServerPassword = true;
                                       f.httpUserName = "";
                                       f.httpPassword = "";
                                   },
                                   {"Invalid IP Address", "Invalid Gateway Address",
                                    "Invalid Submask", "Server User Name not provided",
                                    "Server Password not provided"}},
                    ValidationCase{"EmptyNamesWithoutPasswordBoxes",
                                   [](ConfigFields &f) {
                                       f.httpUserName = "";
                                       f.httpPassword = "";
                                       f.disableServerPassword = false;
                                   },
                                   {}},
                    ValidationCase{"AllFilesBoxNeedsUserName",
                                   [](ConfigFields &f) {
                                       f.allServerPassword = true;
                                       f.httpUserName = "";
                                   },
                                   {"Server User Name not provided"}},
                    ValidationCase{"BlanksAreAName",
                                   [](ConfigFields &f) {
                                       f.allServerPassword = true;
                                       f.httpUserName = "   ";
                                       f.httpPassword = "";
                                   },
                                   {"Server Password not provided"}},
                    ValidationCase{"NamesAndPortAreNotChecked",
                                   [](ConfigFields &f) {
                                       f.deviceName = "";
                                       f.ethernetName = "";
                                       f.httpPort = 0;
                                   },
                                   {}}),
    [](const testing::TestParamInfo<ValidationCase> &info) {
        return std::string(info.param.name);
    });

} // namespace
