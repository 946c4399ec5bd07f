#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# Sets up, builds and starts the picker. Arguments go to the program (Qt's own options).
set -euo pipefail
. "$(dirname "$0")/setup.sh"
vantil_install $VANTIL_RUN_PACKAGES
vantil_build build
# Started from resources/, so that the unpackaged program finds its icon.
cd "$VANTIL_ROOT/resources"
exec "$VANTIL_ROOT/build/bin/vantil" "$@"
