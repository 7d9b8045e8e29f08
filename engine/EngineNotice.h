#pragma once
// The engine's one error box ("出错了哦(Error accour)" / "可以咨询作者"). Code
// below the window layer never shows it: it posts the notice (core/Notice.h),
// which the window layer shows on the UI thread, and the operation fails.
#include "core/Notice.h"

namespace velodoc {

inline constexpr const char* kEngineErrorText = "出错了哦(Error accour)";
inline constexpr const char* kEngineErrorCaption = "可以咨询作者";

inline void PostEngineErrorNotice() {
  PostUserNotice(kEngineErrorText, kEngineErrorCaption);
}

}  // namespace velodoc
