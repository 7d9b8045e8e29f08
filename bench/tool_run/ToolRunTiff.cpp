#include "ToolRunCommands.h"

namespace velodoc::toolrun {

int RunTiff(int, char**) {
  std::fprintf(stderr, "not built yet\n");
  return kExitFailed;
}

}  // namespace velodoc::toolrun
