#pragma once
// Whole-file writes that either replace the target completely or leave it as it was.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/files/unique_fd.hpp"
#include "base/result.hpp"

namespace base {

/**
 * Writes `bytes` to a new file beside `target` (created exclusively with `mode`, reduced
 * by the process's file-creation mask), flushes it to disk and renames it over `target`.
 * A symbolic link at `target` is replaced, never followed. On any failure the temporary
 * file is removed and `target` is untouched; the error is the operating-system error text.
 */
Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                   mode_t mode = 0600);

/**
 * The new content of one file, made ready beside it: written to a temporary file (created
 * exclusively with `mode`, reduced by the file-creation mask) and flushed to disk, so that
 * several files can all be made ready before any of them is replaced, and a full disk stops
 * the write before anything changes. `replace` renames it over the target (a symbolic link
 * there is replaced, never followed) and flushes the folder. Dropped without `replace`, the
 * temporary file is removed and the target stays as it was. Errors are the operating-system
 * error texts.
 */
class StagedFile {
public:
    static Result<StagedFile> stage(const std::filesystem::path& target, std::string_view bytes, mode_t mode = 0600);
    /**
     * The same for the file `name` (one plain component) inside the open folder `folder`:
     * the temporary file and the rename stay in that folder whatever its path leads to later.
     */
    static Result<StagedFile> stage_in(int folder, const std::string& name, std::string_view bytes,
                                       mode_t mode = 0600);

    StagedFile(StagedFile&& other) noexcept = default;
    StagedFile& operator=(StagedFile&& other) noexcept;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();

    /** Puts the content in place of the target; once only. */
    Result<void> replace();

private:
    StagedFile(UniqueFd folder, std::string temporary, std::string target);
    void discard();

    UniqueFd folder_;        // empty once replaced or discarded
    std::string temporary_;  // names inside `folder_`
    std::string target_;
};

/**
 * The same through a temporary file whose path the caller chooses (beside `target`). It is
 * created exclusively: anything already at that path, a link included, fails the write with
 * the operating-system error text and is left alone. The content is flushed before the
 * rename, the rename itself is not: for files rewritten every few seconds, one flush a
 * write is what readers need.
 */
Result<void> write_file_atomically_via(const std::filesystem::path& temporary, const std::filesystem::path& target,
                                       std::string_view bytes, mode_t mode);

/**
 * The folder `name` directly inside `parent`, created with `mode` (reduced by the
 * file-creation mask) when missing, and opened without following a link at `name`: a
 * symbolic link there fails (the operating system's "too many levels of symbolic links" or
 * "not a directory"), so nothing written through the descriptor lands elsewhere. `name` must
 * be one plain component. Fails with the operating-system error text.
 */
Result<UniqueFd> open_folder_in(const std::filesystem::path& parent, const std::string& name, mode_t mode);

/**
 * `write_file_atomically` for the file `name` inside the open folder `folder`: the temporary
 * file and the rename stay in that folder whatever its path now leads to. `name` must be one
 * plain component ("." and ".." are refused).
 */
Result<void> write_file_atomically_in(int folder, const std::string& name, std::string_view bytes, mode_t mode = 0600);

/**
 * `write_file_atomically_via` inside the open folder `folder`: the temporary file
 * `temporary` and the target `name` (each one plain component) are both looked up relative
 * to it, so the file lands in that folder whatever its path now leads to.
 */
Result<void> write_file_atomically_via_in(int folder, const std::string& temporary, const std::string& name,
                                          std::string_view bytes, mode_t mode);

/**
 * How long ago a temporary file of ours must have been written last before it counts as the
 * leftover of a write that a crash or a kill interrupted. A write in progress writes its
 * file and renames it at once after the flush, so it is seconds old, never this old.
 */
inline constexpr std::chrono::minutes kStaleTemporaryAge{15};

/**
 * Removes from `folder` the temporary files that `write_file_atomically` made for the file
 * `target_name` there and that were last written more than `age` ago. Only regular files
 * named exactly as those temporary files are touched (the hidden target name, a point,
 * twelve lower-case hexadecimal digits, ".tmp"); nothing else, a link or folder of that name
 * included. Failures are ignored: this only tidies.
 */
void remove_stale_temporaries(const std::filesystem::path& folder, const std::string& target_name,
                              std::chrono::seconds age = kStaleTemporaryAge);
/** The same in the open folder `folder`. */
void remove_stale_temporaries_in(int folder, const std::string& target_name,
                                 std::chrono::seconds age = kStaleTemporaryAge);
/**
 * The same for the temporary files of every target in `folder`: only for a folder that
 * nobody but this application writes into, where any name of that form is ours.
 */
void remove_all_stale_temporaries(const std::filesystem::path& folder, std::chrono::seconds age = kStaleTemporaryAge);

}  // namespace base
