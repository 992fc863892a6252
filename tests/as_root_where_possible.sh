#!/usr/bin/env bash
# Runs a test as root where the machine allows it: as root itself, or else as the root of a
# user and mount namespace of its own (unshare -Urm), where a test may mount file systems of
# its own. Where neither is possible the test runs as it is and says what it skips.
#   as_root_where_possible.sh COMMAND [ARGUMENTS...]
if [ "$(id -u)" -ne 0 ] && unshare -Urm true 2>/dev/null; then
    echo "running in a user namespace of its own (unshare -Urm)"
    exec unshare -Urm -- "$@"
fi
exec "$@"
