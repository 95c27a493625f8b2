/*
 * Joins fixed relative names onto the resource folder and returns them with a built-in transcript
 * as one JSON object, without looking at the disk.
 */
#include "bridges/premiere/assets.hpp"

#include "bridges/premiere/bridge_folder.hpp"

namespace premiere {

// The test expects 318 bytes and speech inside 1-7, 9-15 and 17-23 seconds, so a changed text or
// cue needs the test changed too.
const std::string_view kSampleTranscript =
    "1\n"
    "00:00:01,000 --> 00:00:07,000\n"
    "I started with one question. Could a garden bring our street together?\n"
    "\n"
    "2\n"
    "00:00:09,000 --> 00:00:15,000\n"
    "At first, only two neighbours helped. Then the children planted sunflowers.\n"
    "\n"
    "3\n"
    "00:00:17,000 --> 00:00:23,000\n"
    "Now we meet here every weekend. The garden gave us more than vegetables.\n";

std::string installer_file_name() { return "Orvane-Premiere-" + std::string(kAppVersion) + ".ccx"; }

base::Result<base::Json> assets(const base::AppHandle& app) {
    const auto resources = OV_TRY(app.resource_folder());
    return base::Json{
        {"panel", path_text(resources / "premiere" / installer_file_name())},
        {"sample", path_text(resources / "resources" / "sample" / "Orvane-Sample.mp4")},
        {"transcript", kSampleTranscript},
    };
}

}  // namespace premiere
