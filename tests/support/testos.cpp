// The parts of the tests' system layer that the standard library covers
// on every system; see testos.h.
#include "testos.h"

#include <filesystem>
#include <system_error>

bool RemoveTree(const std::string& path)
{
    std::error_code error;
    std::filesystem::remove_all(path, error);
    return !error;
}
