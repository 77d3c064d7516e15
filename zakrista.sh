#!/bin/sh
# Zakrista's two set-up commands:
#   ./zakrista.sh run    install what is missing, build (Release) and start the program
#   ./zakrista.sh test   install what is missing, build (Debug, ASan + UBSan) and run every test
set -eu
cd "$(dirname "$0")"
scripts/install-deps.sh
JOBS=$(nproc 2>/dev/null || echo 2)
case "${1:-}" in
  run)
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build/release -j "$JOBS"
    exec build/release/zakrista
    ;;
  test)
    cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZAKRISTA_SANITIZE=ON -DZAKRISTA_WERROR=ON >/dev/null
    cmake --build build/debug -j "$JOBS"
    cd build/debug
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$JOBS"
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
