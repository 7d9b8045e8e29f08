// The page engine of the program and of batch_run. This is the one place where
// it is chosen: for now the copying stand-in.
#include "app/PageEngine.h"
#include "app/StandInEngine.h"

namespace velodoc {

std::unique_ptr<IPageEngineFactory> MakeProgramEngineFactory() {
  return MakeStandInEngineFactory();
}

}  // namespace velodoc
