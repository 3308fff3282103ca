// Keys from key codes: a prefix and a scan code make one key; E0h is a
// prefix only before a grey cursor key's scan code.
#include "fixture.h"
#include <string>
#include <vector>

namespace {

struct KEYCASE {
    const char* name;
    // A code above 0xFF stands for a key that is already combined, as in WholeKeysPassThrough.
    std::vector<int> codes;  // as the keyboard delivers them
    std::vector<int> keys;   // as ReadKey hands them out
};

class ReadKeyTest : public ::testing::TestWithParam<KEYCASE> {};

TEST_P(ReadKeyTest, CombinesPrefixesOnlyBeforeTheirScanCodes)
{
    const KEYCASE& c = GetParam();
    SelectProfile('A');
    standinKeys = c.codes;
    std::vector<int> keys;
    // Reads exactly as many keys as the case expects; the checks after the loop then tell whether
    // ReadKey consumed too few codes or too many.
    for (size_t i = 0; i < c.keys.size(); i++)
        keys.push_back(ReadKey());
    EXPECT_EQ(keys, c.keys);
    EXPECT_TRUE(standinKeys.empty()) << "a code was not read";
    // To judge 0xE0, ReadKey needs the code after it. One that does not combine has to come out of
    // a later call, so at the end nothing may be left here.
    EXPECT_EQ(pendingKeyCode, -1) << "a code is still kept";
    EXPECT_EQ(standinKeysExhausted, 0) << "a code too many was read";
}

const int X = KEY_EXTENDED;

// In AlphaTwiceThenGreyKey the first 0xE0 is followed by another, no scan code, so it is a key
// itself; the second then combines with 0x48 into X | 0x48. In AlphaThenFunctionKey the code after
// 0xE0 is 0, which must still act as a prefix and take 0x3B.
INSTANTIATE_TEST_SUITE_P(
    Codes, ReadKeyTest,
    ::testing::Values(
        KEYCASE{"Plain", {'a', 27}, {'a', 27}}, KEYCASE{"NulPrefixTakesAnyCode", {0, 27, 0, 0x3B}, {X | 27, X | 0x3B}},
        KEYCASE{
            "GreyArrows", {0xE0, 0x48, 0xE0, 0x4B, 0xE0, 0x4D, 0xE0, 0x50}, {X | 0x48, X | 0x4B, X | 0x4D, X | 0x50}},
        KEYCASE{"GreyEditingKeys",
                {0xE0, 0x47, 0xE0, 0x49, 0xE0, 0x4F, 0xE0, 0x51, 0xE0, 0x52, 0xE0, 0x53},
                {X | 0x47, X | 0x49, X | 0x4F, X | 0x51, X | 0x52, X | 0x53}},
        KEYCASE{"CtrlGreyKeys",
                {0xE0, 0x73, 0xE0, 0x74, 0xE0, 0x75, 0xE0, 0x76, 0xE0, 0x77,
                 0xE0, 0x84, 0xE0, 0x8D, 0xE0, 0x91, 0xE0, 0x92, 0xE0, 0x93},
                {X | 0x73, X | 0x74, X | 0x75, X | 0x76, X | 0x77, X | 0x84, X | 0x8D, X | 0x91, X | 0x92, X | 0x93}},
        KEYCASE{"AlphaThenEscape", {0xE0, 27}, {0xE0, 27}}, KEYCASE{"AlphaThenLetter", {0xE0, 'x'}, {0xE0, 'x'}},
        KEYCASE{"AlphaThenF1ScanAsCharacter", {0xE0, 0x3B}, {0xE0, 0x3B}},
        KEYCASE{"AlphaTwiceThenGreyKey", {0xE0, 0xE0, 0x48}, {0xE0, X | 0x48}},
        KEYCASE{"AlphaThenFunctionKey", {0xE0, 0, 0x3B, 'y'}, {0xE0, X | 0x3B, 'y'}},
        KEYCASE{"WholeKeysPassThrough", {X | 0x48, X | 27}, {X | 0x48, X | 27}}),
    [](const ::testing::TestParamInfo<KEYCASE>& info) { return std::string(info.param.name); });

}  // namespace
