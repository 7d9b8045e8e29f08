#!/usr/bin/env bash
# every_operation.sh [BUILD] [WORKERS]
#
# Runs batch_run with all 21 operations on over each folder of the corpus
# (../shared/corpus/scans and ../shared/corpus/zh beside the repository, or
# VELODOC_CORPUS; a missing folder is skipped) and accounts for every page: each image file the
# batch enumerates (jpg, tif, tiff, png, bmp) has its output, or is named in
# the log as a blank page removed, or is in the failed list (its unchanged
# copy beside the outputs); the sources are byte for byte as they were.
# BUILD is the folder under build/ whose batch_run runs (default). Under the
# sanitizers, by hand:
#   cmake --preset asan -B build/asan-bench -DVELODOC_BUILD_BENCH=ON
#   cmake --build build/asan-bench --target batch_run
#   bench/batch/every_operation.sh asan-bench
# The exit status is 0 only when every folder is accounted for.
set -uo pipefail
build=${1:-default}
workers=${2:-4}
top=$(cd "$(dirname "$0")/../.." && pwd)
batch_run=$top/build/$build/bench/batch/batch_run
corpus=${VELODOC_CORPUS:-}
if [ -z "$corpus" ]; then  # beside the repository, or beside the folder of worktrees
  corpus=$top/../shared/corpus
  [ -d "$corpus" ] || corpus=$top/../../shared/corpus
fi
corpus=$(cd "$corpus" 2>/dev/null && pwd -P || echo "$corpus")
[ -x "$batch_run" ] || { echo "no $batch_run: build it first"; exit 2; }
all=0x1,0x2,0x4,0x8,0x10,0x20,0x40,0x80,0x100,0x200,0x400,0x800,0x1000,0x2000,0x4000,0x8000,0x10000
all=$all,0x20000,0x40000,0x80000,0x100000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for folder in scans zh; do
  src=$corpus/$folder
  if [ ! -d "$src" ]; then
    echo "$folder: absent, skipped"
    continue
  fi
  (cd "$src" && find . -maxdepth 1 -type f | sort | xargs sha256sum) >"$work/$folder.before"
  mkdir -p "$work/out-$folder"
  start=$(date +%s.%N)
  "$batch_run" "$src" "$work/out-$folder" --ops "$all" --workers "$workers" >"$work/$folder.out" 2>"$work/$folder.err"
  code=$?
  seconds=$(echo "$(date +%s.%N) - $start" | bc)
  res=$work/out-$folder/$folder
  failed=$(cat "$work/out-$folder"/image_failed_*.txt 2>/dev/null | tr -d '\r')
  pages=0 written=0 blank=0 listed=0 missing=0
  while IFS= read -r -d '' file; do
    name=${file##*/}
    pages=$((pages + 1))
    if grep -qxF "$file" <<<"$failed"; then
      listed=$((listed + 1))
      cmp -s "$file" "$res/$name" || { echo "$folder: $name is listed but its copy differs"; missing=$((missing + 1)); }
    elif grep -qF "blank page removed: $file" "$work/$folder.err"; then
      blank=$((blank + 1))
    elif [ -s "$res/$name" ] || compgen -G "$res/${name%.*}.*" >/dev/null; then
      written=$((written + 1))
    else
      echo "$folder: $name has no output, is not blank and not listed"
      missing=$((missing + 1))
    fi
  done < <(find "$src" -maxdepth 1 -type f -regextype posix-extended -iregex '.*\.(jpg|tif|tiff|png|bmp)$' -print0)
  (cd "$src" && find . -maxdepth 1 -type f | sort | xargs sha256sum) >"$work/$folder.after"
  cmp -s "$work/$folder.before" "$work/$folder.after" || { echo "$folder: the sources changed"; missing=$((missing + 1)); }
  if grep -q "ERROR: AddressSanitizer\|runtime error:" "$work/$folder.err"; then
    echo "$folder: the sanitizers reported:"
    grep -m 5 "ERROR: AddressSanitizer\|runtime error:" "$work/$folder.err"
    missing=$((missing + 1))
  fi
  echo "$folder: $pages pages: $written written, $blank blank removed, $listed failed and listed;" \
    "exit $code, ${seconds}s, $(tail -1 "$work/$folder.out")"
  [ -n "$failed" ] && sed 's/^/  failed: /' <<<"$failed"
  [ "$missing" -eq 0 ] || status=1
done
exit $status
