#pragma once
// How a media tool (ffmpeg, ffprobe) is given a file: an absolute path behind "file:", so
// that no path of ours is ever read as an option, a protocol or a URL.

#include <filesystem>
#include <string>

namespace base {

/** "file:" and the absolute form of `path`, with bytes that are not valid UTF-8 replaced. */
std::string file_argument(const std::filesystem::path& path);

}  // namespace base
