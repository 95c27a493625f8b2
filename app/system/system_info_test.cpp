#include "app/system/system_info.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace app::system {
namespace {

TEST(SystemInfo, OsVersionFromOsRelease) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::string> version;
    };
    const Case cases[] = {
        {"debian", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"version id only", "NAME=Arch\nVERSION_ID=2024.01.01\n", "2024.01.01"},
        {"single quotes and escapes", "PRETTY_NAME='Fedora Linux 40'\n", "Fedora Linux 40"},
        {"escaped quote inside", "PRETTY_NAME=\"The \\\"best\\\" one\"\n", "The \"best\" one"},
        {"empty pretty name falls back", "PRETTY_NAME=\"\"\nVERSION_ID=\"22.04\"\n", "22.04"},
        {"white space around is trimmed", "  PRETTY_NAME=\"  Ubuntu 22.04 LTS \"  \r\n", "Ubuntu 22.04 LTS"},
        {"comments and noise skipped", "# PRETTY_NAME=\"commented\"\ngarbage line\nPRETTY_NAME=Alpine\n", "Alpine"},
        {"a similar key is not taken", "PRETTY_NAME_EXTRA=x\nVERSION_ID_LIKE=y\n", std::nullopt},
        {"later assignment wins", "PRETTY_NAME=Old\nPRETTY_NAME=New\n", "New"},
        {"no final line break", "VERSION_ID=12", "12"},
        {"nothing", "", std::nullopt},
        {"invalid UTF-8 replaced", "PRETTY_NAME=\"Linux \xC3\"\n", "Linux \xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(os_version_from_os_release(c.text), c.version);
    }
}

TEST(SystemInfo, ChipFromCpuinfoFallsBackToTheMachine) {
    struct Case {
        const char* name;
        const char* cpuinfo;
        const char* machine;
        std::optional<std::string> chip;
    };
    const char* x86 =
        "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel\t\t: 85\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.20GHz\n"
        "\nprocessor\t: 1\nmodel name\t: Second CPU\n";
    const char* arm = "processor\t: 0\nBogoMIPS\t: 50.00\nFeatures\t: fp asimd\nCPU implementer\t: 0x41\n";
    const Case cases[] = {
        {"x86 model name, first processor", x86, "x86_64", "Intel(R) Xeon(R) CPU @ 2.20GHz"},
        {"arm without model name", arm, "aarch64", "aarch64"},
        {"blank model name", "model name\t:   \t\n", "riscv64", "riscv64"},
        {"model is not model name", "model\t\t: 85\n", "x86_64", "x86_64"},
        {"nothing at all", "", " \n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto chip = chip_from_cpuinfo(c.cpuinfo);
        if (!chip) chip = chip_from_machine(c.machine);
        EXPECT_EQ(chip, c.chip);
    }
}

TEST(SystemInfo, MemoryRoundsToDecimalGigabytesWithoutWrapping) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* name;
        std::optional<std::uint64_t> bytes;
        std::uint64_t gigabytes;
    };
    const Case cases[] = {
        {"16 GiB", 17179869184ULL, 17},
        {"16.5 GB rounds up", 16500000000ULL, 17},
        {"just under the half", 16499999999ULL, 16},
        {"16.4 GB", 16400000000ULL, 16},
        {"below half a gigabyte", 499999999ULL, 0},
        {"exactly half a gigabyte", 500000000ULL, 1},
        {"unknown", std::nullopt, 0},
        {"largest value", kMax, 18446744074ULL},  // 18446744073.7 GB
        {"just below where adding the half would wrap", kMax - 499999999ULL, 18446744073ULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(memory_gigabytes(c.bytes), c.gigabytes);
    }
}

TEST(SystemInfo, MemoryBytesFromPagesSaturates) {
    EXPECT_EQ(memory_bytes(4194304, 4096), std::optional<std::uint64_t>(17179869184ULL));
    EXPECT_EQ(memory_bytes(-1, 4096), std::nullopt);  // sysconf failed
    EXPECT_EQ(memory_bytes(1, -1), std::nullopt);
    EXPECT_EQ(memory_bytes(std::numeric_limits<long>::max(), 65536),
              std::optional<std::uint64_t>(std::numeric_limits<std::uint64_t>::max()));
}

TEST(SystemInfo, ThisMachineAnswersEveryMember) {
    const SystemInfo info = system_info();
    EXPECT_FALSE(info.macos_version.empty());
    EXPECT_FALSE(info.chip.empty());
    EXPECT_GT(info.memory_gb, 0u);
    const base::Json json = to_json(info);
    EXPECT_EQ(json.size(), 3u);
    EXPECT_TRUE(json.at("macosVersion").is_string());
    EXPECT_TRUE(json.at("chip").is_string());
    EXPECT_TRUE(json.at("memoryGb").is_number_unsigned());
}

}  // namespace
}  // namespace app::system
