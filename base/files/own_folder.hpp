#pragma once
// A folder the application keeps for this user alone, made private where an earlier
// version left it open: folders made 0755 and files written with the file-creation mask
// keep those modes until something changes them.

namespace base {

/**
 * When this user owns the open folder `folder` (the caller's, already checked to be the
 * folder meant): the folder becomes 0700 and each regular file in it that this user owns
 * 0600, where group or others had any access. Every change goes through a descriptor of
 * what was examined (the folder's own, or the file opened without following a link), never
 * through a path. Once per folder per process; at most `kMaxWalkedEntries` entries are
 * looked at. A change that fails leaves that mode as it was: the folder works as before.
 */
void keep_own_folder_private(int folder);

}  // namespace base
