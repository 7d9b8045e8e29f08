#pragma once
// The program's page engine: the batch's IPageEngine over CImageProcessor.
//
// Each engine is built from the batch's BatchRunSetup (the settings and the
// operator's order the batch took when it started) and the scanning window's
// step flags and the inspection criteria the factory copied then, never from
// the live globals.
#include <memory>

#include "app/PageEngine.h"

namespace velodoc {

std::unique_ptr<IPageEngineFactory> MakeImageEngineFactory();

}  // namespace velodoc
