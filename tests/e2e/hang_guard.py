"""How long the end-to-end tests wait before they call something hung. No
limit here judges speed: a test decides by what happened, and a limit only
ends a real hang. Each is minutes long, far beyond what a machine ten times
slower than usual, or one busy with other work, needs."""

# Seconds one call may take: a setup run, a registry query, a kwdriver
# command, a packer run; and how long a test polls for a state that is due.
CALL_SECONDS = 600
# Seconds for a fresh prefix (wineboot -i takes about half a minute on a quiet machine).
WINEBOOT_SECONDS = 1200
# How long kwdriver waits for a window or box that is due (milliseconds, as
# kwdriver takes it); shorter than CALL_SECONDS, so that kwdriver, not the
# guard around it, says what did not come.
WAIT_MS = '300000'
