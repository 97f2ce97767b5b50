// The text of a failure, in one place with no dependencies, so that code running away from the
// page (a worker) can use it too.

/** The text of a failure as the user is shown it: an error's message, or the value itself. */
export const failureText = (failure: unknown): string => (failure instanceof Error ? failure.message : String(failure));
