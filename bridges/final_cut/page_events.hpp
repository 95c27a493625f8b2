#pragma once
// The names of the events that the Final Cut hand-off and the application's own URLs send
// to the page. The page listens to each by the same name.

namespace final_cut {

/** A clip dropped onto the window: payload the clip's FCPXML text. */
inline constexpr const char* kImportEvent = "final-cut-import";
/** A Final Cut drag over the window: payload "true" while over it, "false" once it leaves. */
inline constexpr const char* kHoverEvent = "final-cut-hover";
/** A drop or drag that failed: payload the text for the user. */
inline constexpr const char* kErrorEvent = "final-cut-error";
/** A drag of a card out of the window ended: payload "cancelled" or "handed-off". */
inline constexpr const char* kDragEndedEvent = "final-cut-drag-ended";
/** A Premiere panel's orvane://premiere-pairing URL was opened: payload the whole URL. */
inline constexpr const char* kFolderPairingEvent = "premiere-folder-pairing";

}  // namespace final_cut
