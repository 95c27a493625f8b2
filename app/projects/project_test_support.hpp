#pragma once
// Names that the tests of project folders, revealing and the trash all use: temporary
// folders and whole-file reads and writes from the shared test support.

#include <filesystem>

#include "tests/support/temp_folder.hpp"

namespace app::projects {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

}  // namespace app::projects
