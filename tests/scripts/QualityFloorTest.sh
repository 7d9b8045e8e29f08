#!/usr/bin/env bash
# QualityFloorTest.sh BUILD_DIR FLOORS TOOL
#
# Runs one of the quality tools of bench/ on the corpus (a fixed subset where
# the whole takes over a minute), reads its figures and holds each against
# its floor in FLOORS (tool, figure, "min" or "max", value; tab-separated).
# A change that makes a method better raises the floor in the same commit.
# Skipped (exit 77) without the corpus.
set -uo pipefail
build=$1
floors=$2
tool=$3
top=$(cd "$(dirname "$0")/../.." && pwd)
corpus=${VELODOC_CORPUS:-}
if [ -z "$corpus" ]; then
  corpus=$top/../shared/corpus
  [ -d "$corpus" ] || corpus=$top/../../shared/corpus
fi
if [ ! -d "$corpus" ]; then
  echo "no corpus (../shared/corpus beside the repository, or VELODOC_CORPUS): $tool is not measured"
  exit 77
fi
corpus=$(cd "$corpus" && pwd -P)
bench=$build/bench
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# Each tool prints its report; figures() turns it into "name value" lines.
case $tool in
  textdir_quality)
    "$bench/textdir/textdir_quality" --corpus "$corpus" --threads 4 >"$out" 2>&1
    figures() { awk '/ pages\)$/ { folder = $1; sub(/.*\//, "", folder) }
                     /^ +(0|90|180|270) +[0-9]+ +[0-9]+ +[0-9]+$/ { u[folder] += $2; w[folder] += $4 }
                     END { for (f in u) { print f "_upright", u[f]; print f "_wrong", w[f] } }' "$out"; } ;;
  skew_accuracy)
    "$bench/skew/skew_accuracy" --corpus "$corpus" --only lept_ --threads 4 >"$out" 2>&1
    figures() { awk '$1 == "all" { sub(/.*median /, ""); split($0, f, /[ :()]+/);
                       print "median", f[1]; print "p95", f[3]; print "over_0.25", f[8];
                       sub(/.*wrong way /, ""); print "wrong_way", $1 }' "$out"; } ;;
  edge_quality)
    "$bench/edges/edge_quality" --corpus "$corpus" >"$out" 2>&1
    figures() { awk '/^white-border cut/ { split($3, c, "/"); split($5, d, "/");
                       print "clean_within_1mm", c[1]; print "dusty_within_1mm", d[1] }' "$out"; } ;;
  cleanup_quality)
    "$bench/cleanup/cleanup_quality" --corpus "$corpus" --cases 2 >"$out" 2>&1
    figures() { awk '/^black borders:/ { sub(/.*met on /, ""); print "borders_met", $1 }
                     /^  bed left dark:/ { print "bed_left_pct", $4 + 0 }
                     /^  page ink wiped:/ { print "border_ink_wiped_pct", $4 + 0 }
                     /^stains:/ { sub(/.*removed /, ""); split($1, r, "/"); print "stains_removed", r[1];
                                  sub(/.*kept /, ""); split($1, k, "/"); print "stains_kept", k[1];
                                  sub(/.*ink wiped /, ""); print "stain_ink_wiped_pct", $1 + 0 }
                     /^binding holes:/ { sub(/.*filled /, ""); split($1, h, "/"); print "holes_filled", h[1];
                                         sub(/.*ink wiped /, ""); print "hole_ink_wiped_pct", $1 + 0 }' "$out"; } ;;
  colour_quality)
    (cd "$top" && "$bench/colour/colour_quality" "$corpus/zh") >"$out" 2>&1
    figures() { awk -F'\t' '{ for (i = 3; i <= NF; ++i) { split($i, kv, "="); s[$2 "_" kv[1]] += kv[2]; n[$2]++ } }
                     END { print "seal_red_in_stamps_after", s["seal_red_in_stamps_after"] + 0;
                           print "seal_strokes_lost", s["seal_strokes_lost"] + 0;
                           print "seal_stamps", s["seal_stamps"] + 0;
                           print "paper_median_after", s["paper_paper_median_after"] + 0;
                           print "paper_text_lost_pct", s["paper_text_lost_pct"] + 0 }' "$out"; } ;;
  binarize_quality)
    "$bench/binarize/binarize_quality" "$corpus"/zh/*.{png,jpg} >"$out" 2>&1
    figures() { awk -F'\t' '{ for (i = 2; i <= NF; ++i) { split($i, kv, "="); s[kv[1]] += kv[2] } ++pages }
                     END { print "pages", pages; print "isauvola_specks", s["isauvola_specks"] + 0;
                           print "red_changed", s["red_changed"] + 0 }' "$out"; } ;;
  *) echo "unknown tool $tool"; exit 2 ;;
esac
code=$?
[ $code -eq 0 ] || { cat "$out"; echo "$tool exited with $code"; exit 1; }

status=0
measured=$(figures)
echo "$tool measured:"; sed "s/^/  /" <<<"$measured"
while IFS=$'\t' read -r name figure kind floor; do
  [ "$name" = "$tool" ] || continue
  value=$(awk -v f="$figure" '$1 == f { print $2 }' <<<"$measured")
  if [ -z "$value" ]; then
    echo "$figure: not in the report"
    status=1
    continue
  fi
  if awk -v v="$value" -v f="$floor" -v k="$kind" 'BEGIN { exit !(k == "min" ? v + 0 >= f + 0 : v + 0 <= f + 0) }'; then
    echo "$figure $value (floor: $kind $floor)"
  else
    echo "$figure $value is worse than its floor: $kind $floor"
    status=1
  fi
done < <(grep -v "^#" "$floors")
[ $status -eq 0 ] || tail -20 "$out"
exit $status
