#pragma once
// The ranges "保存设置" keeps numbers in without a word and the values it
// refuses: a view of the settings' range table (core/SettingRanges.h), the
// one home for the window's save and for every settings file read.
#include "core/SettingRanges.h"

namespace velodoc {

using SaveRange = ValueRange;

}  // namespace velodoc
