#pragma once
// Scanners reached through SANE: every device sane_get_devices reports
// (asked once per process) is one source. Without SANE at build time there
// are none.
#include <vector>

#include "platform/twain/Dsm.h"

namespace velodoc::twain {

std::vector<SourceEntry> SaneSources();

// Whether this process has asked SANE for its devices yet (SANE reads its
// configuration, SANE_CONFIG_DIR, only then).
bool SaneDevicesProbed();

}  // namespace velodoc::twain
