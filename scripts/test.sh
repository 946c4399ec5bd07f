#!/usr/bin/env bash
# Sets up, builds and runs every test. Without a display it starts its own X server for the
# window suites; the end-to-end tests start servers of their own in any case. Exits non-zero
# when anything fails.
set -euo pipefail
. "$(dirname "$0")/setup.sh"
vantil_install $VANTIL_RUN_PACKAGES $VANTIL_TEST_PACKAGES
vantil_build -DBUILD_TESTING=ON

cd "$VANTIL_ROOT/build"
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
        ctest --output-on-failure --timeout 300 "$@"
fi
exec ctest --output-on-failure --timeout 300 "$@"
