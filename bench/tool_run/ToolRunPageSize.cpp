#include "ToolRunCommands.h"

namespace velodoc::toolrun {

int RunPageSize(int, char**) {
  std::fprintf(stderr, "not built yet\n");
  return kExitFailed;
}

}  // namespace velodoc::toolrun
