/*
 * Builds with no SANE library and offers an empty source list.
 */
#include "platform/twain/SaneSource.h"

namespace velodoc::twain {

std::vector<SourceEntry> SaneSources() {
  return {};
}

}  // namespace velodoc::twain
