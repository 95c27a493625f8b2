#pragma once
// What the editor setup hands the page from the resources: the panel installer's path, the
// sample interview clip's path and the sample's transcript.

#include <string>
#include <string_view>

#include "base/app_handle.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace premiere {

/** The installer's file name, which carries the application version. */
std::string installer_file_name();

/** The SubRip transcript of the sample clip. */
extern const std::string_view kSampleTranscript;

/** {panel, sample, transcript}; the paths are given whether or not the files exist. */
base::Result<base::Json> assets(const base::AppHandle& app);

}  // namespace premiere
