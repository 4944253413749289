#!/usr/bin/env bash
# A window manager that does not end on TERM: twm keeps TERM ignored when it starts that way.
trap '' TERM
exec twm
