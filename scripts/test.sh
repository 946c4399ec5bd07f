#!/usr/bin/env bash
# Sets up, builds and runs every test; exits non-zero when anything fails. Arguments go to
# ctest (for example -R export).
#
# The window suites run on an X server of their own with a window manager, never on the
# desktop the command may be started from: they type keys and move windows. The end-to-end
# tests start servers of their own besides.
set -euo pipefail
. "$(dirname "$0")/setup.sh"
. "$(dirname "$0")/xsession.sh"
vantil_install $VANTIL_RUN_PACKAGES $VANTIL_TEST_PACKAGES
vantil_build -DBUILD_TESTING=ON

trap xsession_stop EXIT
xsession_start 24
cd "$VANTIL_ROOT/build"
ctest --output-on-failure --timeout 300 "$@"
