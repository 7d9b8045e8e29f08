// The page engine of the program and of batch_run. This is the one place where
// it is chosen: CImageProcessor through its batch adapter.
#include "app/ImageEngine.h"
#include "app/PageEngine.h"

namespace velodoc {

std::unique_ptr<IPageEngineFactory> MakeProgramEngineFactory() {
  return MakeImageEngineFactory();
}

}  // namespace velodoc
