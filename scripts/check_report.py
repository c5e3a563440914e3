"""The ending the build's source checks share: the errors on standard error and the stamp."""

import os
import sys


def finish(errors, stamp, summary):
    """Prints the errors and then `summary` and removes the stamp (returns 1), or, without errors,
    writes the stamp the build waits for (returns 0)."""
    if errors:
        for line in errors:
            print(line, file=sys.stderr)
        print(summary, file=sys.stderr)
        if stamp and os.path.exists(stamp):
            os.remove(stamp)
        return 1
    if stamp:
        with open(stamp, "w", encoding="utf-8") as f:
            f.write("ok\n")
    return 0
