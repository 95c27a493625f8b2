#pragma once
// What the Premiere bridge's tests share: a temporary root with the fake application
// handle's folders, the default bridge folder inside it, and a clock the test sets.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "bridges/premiere/bridge_folder.hpp"
#include "bridges/premiere/local_bridge.hpp"
#include "tests/support/fake_app_handle.hpp"
#include "tests/support/temp_folder.hpp"

namespace premiere {

namespace fs = std::filesystem;
using base::Json;
using testing_support::read_file;
using testing_support::write_file;

struct PremiereFixture {
    testing_support::TempFolder temp;
    testing_support::FakeAppHandle app{temp.path()};
    std::uint64_t time = 1'700'000'000;
    Clock clock = [this] { return time; };

    fs::path data_folder() const { return temp / "data" / "com.velquist"; }
    fs::path default_bridge() const { return data_folder() / kDefaultBridgeFolderName; }
    fs::path record_path() const { return data_folder() / kAutoPairFileName; }

    /** A local bridge in the default bridge folder, as start-up makes it when the port is bound. */
    std::shared_ptr<premiere_local::LocalBridge> local_bridge() {
        fs::create_directories(default_bridge());
        premiere_local::Bridge bridge;
        bridge.folder = default_bridge();
        bridge.fallback = default_bridge();
        bridge.key_path = data_folder() / premiere_local::kKeyFileName;
        bridge.clock = clock;
        return std::make_shared<premiere_local::LocalBridge>(std::move(bridge));
    }
};

/** A story message as the page builds it, for the source of the panel's clip request. */
inline Json story_message(const std::string& job_id, const std::string& created_at, const Json& source) {
    return Json{
        {"protocol", 1},
        {"kind", "story"},
        {"jobId", job_id},
        {"createdAt", created_at},
        {"source", source},
        {"versionId", "version-1"},
        {"title", "Garden \u2014 Sample garden story"},
        {"audio", {{"transcriptionStream", 0}, {"preserveSourceChannels", true}}},
        {"ranges", Json::array({{{"name", "Opening"}, {"startFrame", 25}, {"endFrame", 175}}})},
    };
}

/** The names of the entries of `folder`, sorted. */
inline std::vector<std::string> entry_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace premiere
