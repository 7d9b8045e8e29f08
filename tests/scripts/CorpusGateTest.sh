#!/usr/bin/env bash
# CorpusGateTest.sh BUILD_DIR TABLE RUN...
#
# The corpus gate: the digests of every output of the given runs over the
# corpus pages (scripts/corpus-digests) against their rows in TABLE. Skipped
# (exit 77) without the corpus. A change that moves outputs on purpose runs
# scripts/regen-corpus-digests and commits the table with it.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
table=$2
shift 2
got=$(mktemp)
trap 'rm -f "$got" "$got.want"' EXIT
"$here/../../scripts/corpus-digests" --build "$build" "$@" >"$got"
code=$?
if [ $code -eq 77 ]; then
  echo "no corpus (../shared/corpus beside the repository, or VELODOC_CORPUS): the gate is skipped"
  exit 77
fi
[ $code -eq 0 ] || exit $code
for run in "$@"; do awk -F'\t' -v r="$run" '$1 == r' "$table"; done >"$got.want"
if ! diff "$got.want" "$got" >/dev/null; then
  echo "outputs differ from $table (< stored, > now):"
  diff "$got.want" "$got" | head -40
  echo "if the change moves them on purpose: scripts/regen-corpus-digests, and say why in the commit message"
  exit 1
fi
echo "$(wc -l <"$got") outputs as stored"
