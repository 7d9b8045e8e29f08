#pragma once
// A stand-in for the page engine: it "decodes" a page by its signature and
// "saves" it by writing the source bytes to the output path. It runs the whole
// batch road (enumeration, pool, job bodies, bookkeeping) without the image
// engine.
#include <memory>

#include "app/PageEngine.h"

namespace velodoc {

std::unique_ptr<IPageEngineFactory> MakeStandInEngineFactory();

}  // namespace velodoc
