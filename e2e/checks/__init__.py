"""One checks file per area. Each module's STEPS maps the name of a run (see e2e/run) to its
steps, in order: (name, check(driver, ctx), time limit in seconds)."""
