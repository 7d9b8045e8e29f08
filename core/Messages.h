#pragma once
// Private window messages, numbered from WM_USER (1024) as the original
// program numbered them.
namespace velodoc {

inline constexpr unsigned kWmUser = 1024;
inline constexpr unsigned WM_SCAN_FILE_SAVED = 1025;
inline constexpr unsigned WM_SCAN_FINISHED = 1026;
inline constexpr unsigned WM_BATCH_PROGRESS = 1124;
// The manual window's number: an image view changed its zoom (to its parent).
inline constexpr unsigned WM_VIEW_ZOOMED = 1124;
inline constexpr unsigned WM_IMAGE_DONE = 1125;
inline constexpr unsigned WM_READ_SOURCE = 1126;
inline constexpr unsigned WM_WORKERS_DONE = 1127;
inline constexpr unsigned WM_CHECK_RESULT = 1129;
inline constexpr unsigned WM_TOGGLE_BATCH = 1225;
inline constexpr unsigned WM_OPEN_MANUAL_DLG = 1226;
inline constexpr unsigned WM_TIMED_SCAN = 1524;

}  // namespace velodoc
