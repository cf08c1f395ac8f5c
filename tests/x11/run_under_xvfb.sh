#!/bin/sh
# Runs a test on its own Xvfb display; skips (exit 77) when Xvfb is missing.
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "skipped: xvfb-run is missing (scripts/setup installs xvfb and xauth)"
  exit 77
fi
# -noreset: the server stays as it is when a test's last client goes, so the
# next test never meets it resetting.
exec xvfb-run -a -s "-screen 0 1280x800x24 -noreset" "$@"
