#include "fixture.h"
#include "zaviregs.h"

namespace {

class SenseStatusTest : public ::testing::TestWithParam<int> {};

// The scan starts at 0x60 and stops at the first identifier that answers: 0x6A takes 11 calls and
// gives 0x6A00. With no driver it goes on through 0x70, 17 calls, and gives 0.
TEST_P(SenseStatusTest, ScansUpToTheDriversIdentifier)
{
    SelectProfile('A');
    regs = REGS{};
    int id = GetParam();
    standinDriver.present = id != 0;
    standinDriver.id = (uint8_t)id;
    uint16_t mask = SenseStatus();
    EXPECT_EQ(mask, id ? id << 8 : 0);
    int last = id ? id : 0x70;
    ASSERT_EQ(standinDriver.calls.size(), (size_t)(last - 0x60 + 1));
    for (size_t i = 0; i < standinDriver.calls.size(); i++) {
        const STANDINDRIVERCALL& call = standinDriver.calls[i];
        EXPECT_EQ(call.in.ax, (0x60 + i) << 8 | 0x7F) << i;
        EXPECT_EQ(call.in.bx, 0);
        EXPECT_EQ(call.in.cx, 0);
        EXPECT_EQ(call.in.dx, 0);
        EXPECT_TRUE(call.ownSegments);
    }
}

// The first identifier, one inside the range, the last, and 0 for no driver. Test names may hold
// only letters, digits and underscores, hence the hand-made hex, such as Id6A.
INSTANTIATE_TEST_SUITE_P(Identifiers, SenseStatusTest, ::testing::Values(0x60, 0x6A, 0x70, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                             static const char digits[] = "0123456789ABCDEF";
                             int id = info.param;
                             return id ? std::string("Id") + digits[id >> 4] + digits[id & 15]
                                       : std::string("NoDriver");
                         });

TEST(SenseStatus, NothingOnTheInterruptMeansNoDriver)
{
    SelectProfile('A');
    // The driver is present and would record a call, so an empty list proves that the zero vector
    // was noticed first.
    standinDriver.present = 1;
    standinDriver.id = 0x60;
    standinVectors[0x33] = 0;
    EXPECT_EQ(SenseStatus(), 0);
    EXPECT_EQ(SenseDosBox(0), 0);
    EXPECT_TRUE(standinDriver.calls.empty()) << "INT 33h must not be raised";
}

TEST(DriverCalls, CarryRegistersOverFromCallToCall)
{
    SelectProfile('A');
    regs = REGS{};
    sregs = SREGS{};
    standinDriver.present = 1;
    standinDriver.id = 0x61;
    // One reading serves both calls: the first three values answer the head read, the last three
    // the puck's pitch, roll and buttons.
    standinDriver.readings.push_back({100, -200, 300, 7, 8, 5});
    regs.si = 0x1111;
    regs.di = 0x2222;
    int16_t yaw, pitch, roll, buttons;
    SenseGetData(0x6100, CLASS_HEAD, &yaw, &pitch, &roll, &buttons);
    EXPECT_EQ(yaw, 100);
    EXPECT_EQ(pitch, -200);
    EXPECT_EQ(roll, 300);
    SenseGetData(0x6100, CLASS_PUCK, &yaw, &pitch, &roll, &buttons);
    EXPECT_EQ(pitch, 7);
    EXPECT_EQ(roll, 8);
    EXPECT_EQ(buttons, 5);
    // The zero request sets only AX and BX: CX and DX go out as the puck
    // read left them, SI and DI as they were before.
    SenseSetZero(0x6100, CLASS_HEAD);
    const STANDINDRIVERCALL& zero = standinDriver.calls.back();
    EXPECT_EQ(zero.in.ax, 0x6108);
    EXPECT_EQ(zero.in.bx, 0x0301);
    EXPECT_EQ(zero.in.cx, 7);
    EXPECT_EQ(zero.in.dx, 8);
    EXPECT_EQ(zero.in.si, 0x1111);
    EXPECT_EQ(zero.in.di, 0x2222);
    EXPECT_FALSE(zero.ownSegments);
    EXPECT_EQ(standinDriver.calls[0].in.bx, 0x0301);
    EXPECT_EQ(standinDriver.calls[1].in.bx, 0x0401);
    EXPECT_EQ(standinDriver.zeroRequests, 1);
}

TEST(DriverCalls, DosBoxAnswer)
{
    SelectProfile('A');
    standinDriver.present = 1;
    standinDriver.id = 0x60;
    EXPECT_EQ(SenseDosBox(0x6000), 0);
    standinDriver.dosboxChanged = 1;
    EXPECT_EQ(SenseDosBox(0x6000), 1);
    // dosboxChanged is still 1 here, so the 0 comes from the missing driver alone.
    standinDriver.present = 0;  // no driver: AX comes back as sent
    EXPECT_EQ(SenseDosBox(0), 0);
}

}  // namespace
