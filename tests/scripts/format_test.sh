#!/usr/bin/env bash
# Every tracked C++ source and header follows .clang-format, as the installed clang-format
# reads it.
#
#   format_test.sh SOURCE_DIR
#
# Skipped (77) without git or clang-format, or outside a git checkout (a source tarball).
set -uo pipefail
top=$1
cd "$top" || exit 2
command -v clang-format >/dev/null || { echo "no clang-format: skipped"; exit 77; }
command -v git >/dev/null || { echo "no git: skipped"; exit 77; }
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "not a git checkout: skipped"; exit 77; }

mapfile -t checked < <(git ls-files -- '*.cpp' '*.h' '*.hpp' '*.c' '*.cc')
if ((${#checked[@]} == 0)); then
    echo "no tracked sources found" >&2
    exit 1
fi
clang-format --dry-run -Werror "${checked[@]}" || {
    echo "not formatted: run clang-format -i on the files above" >&2
    exit 1
}
echo "${#checked[@]} files formatted"
