// The game profiles' table (profiles.def): every row well formed and
// found by its name, and a run started as its program starts one.
#include <cstring>
#include <set>
#include <string>
#include "fixture.h"
#include "parseini.h"

namespace {

TEST(ProfileTable, EveryRowIsWellFormedAndFoundByItsName)
{
    ASSERT_GE(gameRowCount, 2u);
    std::set<char> names;
    std::set<std::string> programs;
    for (unsigned i = 0; i < gameRowCount; i++) {
        const GAMEROW& row = gameRows[i];
        SCOPED_TRACE(row.program);
        EXPECT_TRUE(names.insert(row.name).second) << "a second profile " << row.name;
        EXPECT_TRUE(programs.insert(row.program).second) << "a second program " << row.program;
        EXPECT_EQ(FindGameRow(row.name), &row);
        EXPECT_EQ(ProfileButtonNames(row.name), row.profile->buttonnames);
        EXPECT_NE(ProfileOfAlwaysOn(row.profile->alwaysoncode), '?');
        // The button names: lower-case letters and digits, each with a
        // code from 1 to 127, none twice; the table ends with an empty name.
        std::set<std::string> seen;
        size_t count = 0;
        for (const char* entry = row.profile->buttonnames; *entry; entry = NextButtonName(entry), count++) {
            std::string name = entry;
            EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos) << name;
            EXPECT_TRUE(seen.insert(name).second) << name << " twice";
            uint8_t code = (uint8_t)NextButtonName(entry)[-1];
            EXPECT_TRUE(code >= 1 && code <= NO_FUNCTION) << name << " " << (int)code;
            EXPECT_STREQ(FindButtonName(row.name, code), ButtonName(row.profile->buttonnames, code));
        }
        EXPECT_GT(count, 0u);
        // Started as its program: its constants, its game, its INI file.
        SelectProfile(row.name);
        EXPECT_EQ(memcmp(&profile, row.profile, sizeof profile), 0);
        EXPECT_STREQ(config.application, row.profile->application);
        for (int b = 1; b < 8; b++)
            EXPECT_EQ(config.buttons[b], row.profile->buttons[b]) << b;
    }
    EXPECT_EQ(FindGameRow('?'), nullptr);
    EXPECT_STREQ(ProfileButtonNames('?'), "");
    EXPECT_STREQ(FindButtonName('?', 13), "");
    EXPECT_EQ(ProfileOfAlwaysOn(0), '?');
}

}  // namespace
