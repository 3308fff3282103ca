// The replay tool's test fixture, shared by its suites: the portable one
// (zavitune_test.cpp) and the one of each system's own kinds of files
// (zavitune_posix_test.cpp, zavitune_windows_test.cpp).
#ifndef ZAVI_ZAVITUNE_TEST_H
#define ZAVI_ZAVITUNE_TEST_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "standins.h"
#include "outputs.h"
#include "testos.h"
#include "zavitune.h"

// A fresh scratch directory per test, removed afterwards.
class ToolTest : public ::testing::Test {
protected:
    std::string dir;
    std::string out, err;

    void SetUp() override
    {
        dir = MakeScratchFolder("zavitune_test.");
        ASSERT_NE(dir, "");
        standinCapture = 1;  // the INI parser's lines stay out of the test log
    }

    void TearDown() override
    {
        ASSERT_TRUE(RemoveTree(dir));
    }

    std::string Path(const std::string& name) const
    {
        return dir + "/" + name;
    }

    // The text with "@" standing for the scratch directory.
    std::string Here(std::string text) const
    {
        size_t at = text.find('@');
        if (at != std::string::npos)
            text.replace(at, 1, dir);
        return text;
    }

    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(Path(name), std::ios::binary) << text;
    }

    std::string Read(const std::string& name) const
    {
        std::ifstream f(Path(name), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& e : std::filesystem::directory_iterator(dir, error))
            names.push_back(e.path().filename().string());
        return names;
    }

    int Run(std::vector<std::string> args)
    {
        std::ostringstream o;
        int status = RunTo(o, args);
        out = o.str();
        return status;
    }

    // Runs with standard output going to o; "@" in an argument stands
    // for the scratch directory.
    int RunTo(std::ostream& o, std::vector<std::string> args)
    {
        for (std::string& a : args)
            a = Here(a);
        args.insert(args.begin(), "zavitune");
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        std::ostringstream e;
        int status = ZaviTune((int)argv.size(), argv.data(), o, e);
        err = e.str();
        return status;
    }
};

// What a scratch directory holds: per name its kind, permissions and
// content (a link's target).
inline std::map<std::string, std::string> Snapshot(const std::string& dir)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> result;
    std::error_code error;
    for (const auto& e : fs::directory_iterator(dir, error)) {
        fs::file_status s = fs::symlink_status(e.path(), error);
        std::string entry = std::to_string((int)s.type()) + " " + std::to_string((unsigned)s.permissions()) + " ";
        if (fs::is_symlink(s)) {
            entry += fs::read_symlink(e.path(), error).string();
        } else if (fs::is_regular_file(s)) {
            std::ifstream f(e.path(), std::ios::binary);
            std::stringstream text;
            text << f.rdbuf();
            entry += text.str();
        }
        result[e.path().filename().string()] = entry;
    }
    return result;
}

struct OUTPUTCASE {
    const char* name;
    std::vector<std::string> args;  // before the trace @/t.trc
    const char* message;
};

// An output the tool must refuse, with every file left as it was: old
// outputs, a directory and a second name of the trace to aim at.
class OutputRefusedTest : public ToolTest, public ::testing::WithParamInterface<OUTPUTCASE> {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        Write("t.trc", "0 0 0 0 0 0\n");
        Write("t.ini", "");
        Write("old.csv", "old csv\n");
        Write("old.svg", "old svg\n");
        std::error_code error;
        ASSERT_TRUE(std::filesystem::create_directory(Path("sub"), error)) << error.message();
        std::filesystem::create_hard_link(Path("t.trc"), Path("hard.trc"), error);
        ASSERT_FALSE(error) << error.message();
    }

    void ExpectRefused(const std::vector<std::string>& outputArgs, const std::string& message)
    {
        std::map<std::string, std::string> before = Snapshot(dir);
        std::vector<std::string> args = {"--profile", "A"};
        args.insert(args.end(), outputArgs.begin(), outputArgs.end());
        args.push_back("@/t.trc");
        EXPECT_EQ(Run(args), 2);
        EXPECT_NE(err.find(Here(message)), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
        EXPECT_EQ(out, "");
        EXPECT_EQ(Snapshot(dir), before);
    }
};

inline std::string OutputCaseName(const ::testing::TestParamInfo<OUTPUTCASE>& info)
{
    return info.param.name;
}

#endif
