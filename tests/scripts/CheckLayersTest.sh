#!/usr/bin/env bash
# The layer check on small trees: a clean tree passes; an upward include, a
# window header below the windows, Qt below the windows and a test header in a
# library each fail with the offending include named.
set -uo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

put() {  # put FILE LINE...
  mkdir -p "$tree/$(dirname "$1")"
  local file=$1; shift
  printf '%s\n' "$@" > "$tree/$file"
}

expect_pass() {
  local out
  if ! out=$("$check" "$tree" 2>&1); then
    echo "FAIL ($1): the check refused a clean tree:"; echo "$out"; failures=$((failures + 1))
  elif [ -n "$out" ]; then
    echo "FAIL ($1): a clean tree printed: $out"; failures=$((failures + 1))
  fi
}

expect_fail() {  # expect_fail LABEL EXPECTED-TEXT
  local out
  if out=$("$check" "$tree" 2>&1); then
    echo "FAIL ($1): the check passed"; failures=$((failures + 1))
  elif ! grep -qF -- "$2" <<<"$out"; then
    echo "FAIL ($1): expected \"$2\" in:"; echo "$out"; failures=$((failures + 1))
  fi
}

reset_tree() {
  rm -rf "${tree:?}"/*
  put core/Image.h '#pragma once' '#include <vector>'
  put imaging/PixelOps.h '#pragma once' '#include "core/Image.h"'
  put analysis/Skew.cpp '#include "analysis/Skew.h"' '#include "imaging/PixelOps.h"' '#include "platform/binarize/Sauvola.h"'
  put cleanup/Holes.cpp '#include "analysis/Skew.h"'
  put engine/Pipeline.cpp '#include "cleanup/Holes.h"' '#include "engine/ImageProcessor.h"'
  put platform/ui/Boxes.cpp '#include <QMessageBox>' '#include "core/Notice.h"'
  put app/VelodocDlg.cpp '#include <QDialog>' '#include "engine/ImageProcessor.h"' '#include "settings/SettingsDlg.h"'
  put settings/SettingsDlg.cpp '#include <QtWidgets/QWidget>' '#include "app/VelodocDlg.h"'
  put scan/twain/TwainApp.cpp '#include "platform/twain/Dsm.h"'
  put tests/engine/PipelineTest.cpp '#include "app/BatchController.h"'
  put engine/Notes.txt '#include "app/NotASource.h"'
}

reset_tree
expect_pass "clean tree"

reset_tree
put analysis/PageReport.cpp '#include "analysis/PageReport.h"' '  #  include "engine/ImageProcessor.h"'
expect_fail "analysis includes the engine" 'analysis/PageReport.cpp:2: includes "engine/ImageProcessor.h": engine is above analysis'

reset_tree
put imaging/EdgeFill.h '#pragma once' '#include "core/ProcessSettings.h"' '#include "cleanup/Holes.h"'
expect_fail "imaging includes cleanup" 'imaging/EdgeFill.h:3: includes "cleanup/Holes.h": cleanup is above imaging'

reset_tree
put analysis/Uses.cpp '#include "cleanup/Holes.h"'
expect_fail "analysis includes cleanup" 'includes "cleanup/Holes.h": cleanup is above analysis'

reset_tree
put core/Files.cpp '#include "platform/imagefile/ImageFile.h"'
expect_fail "core includes the platform" 'core/Files.cpp:1: includes "platform/imagefile/ImageFile.h": platform/imagefile is above core'

reset_tree
put engine/Steps.cpp '#include "app/VelodocDlg.h"'
expect_fail "the engine includes a window" 'includes "app/VelodocDlg.h": app is above engine'

reset_tree
put engine/Timer.cpp '#include <QTimer>'
expect_fail "Qt in the engine" 'engine/Timer.cpp:1: includes Qt'

reset_tree
put platform/imagefile/Png.cpp '#include <QtGui/QImage>'
expect_fail "Qt in the file kit" 'platform/imagefile/Png.cpp:1: includes Qt'

reset_tree
put analysis/Fixture.cpp '#include "tests/analysis/AnalysisFixtures.h"'
expect_fail "a library includes a test" 'includes "tests/analysis/AnalysisFixtures.h": tests is above analysis'

[ "$failures" -eq 0 ] && echo "all layer-check cases pass"
exit $((failures > 0))
