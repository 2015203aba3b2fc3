#!/usr/bin/env bash
# Ferrow's main job: the desktop application.
echo "The Ferrow application is not built yet; so far only its core library exists (scripts/test.sh builds and tests it)."
