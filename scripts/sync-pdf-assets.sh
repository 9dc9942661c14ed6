#!/usr/bin/env bash
# Copies the PDF library's character maps and standard fonts into the assets
# the application serves itself (/pdf/cmaps/, /pdf/standard_fonts/). The copies
# are committed; run this after changing the pdfjs-dist version, and the unit
# test beside the PDF module tells when they have drifted.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
src="$root/node_modules/pdfjs-dist"
dest="$root/ui/public/pdf"
rm -rf "$dest/cmaps" "$dest/standard_fonts"
mkdir -p "$dest/cmaps" "$dest/standard_fonts"
cp "$src"/cmaps/* "$dest/cmaps/"
cp "$src"/standard_fonts/* "$dest/standard_fonts/"
echo "Copied $(ls "$dest/cmaps" | wc -l) character maps and $(ls "$dest/standard_fonts" | wc -l) font files."
