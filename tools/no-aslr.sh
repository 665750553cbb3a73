#!/bin/sh
# Runs a command with address-space randomisation turned off where setarch
# can do so: ThreadSanitizer cannot map its shadow memory under the larger
# randomisation of recent kernels. Elsewhere the command runs as it is.
if command -v setarch >/dev/null 2>&1 && setarch "$(uname -m)" -R true 2>/dev/null; then
    exec setarch "$(uname -m)" -R "$@"
fi
exec "$@"
