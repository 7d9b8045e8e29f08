#pragma once
// The engine batch_run drives: one factory for the whole run.
#include <memory>

#include "app/PageEngine.h"

namespace velodoc {

std::unique_ptr<IPageEngineFactory> MakeBatchRunEngineFactory();

}  // namespace velodoc
