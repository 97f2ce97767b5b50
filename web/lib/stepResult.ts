// The answer of every check and packaging step: a success flag, a message key and the key naming
// the pack the message is about.

export interface StepResult {
  success: boolean;
  /** A translation key, or a plain text shown as it stands. */
  message?: string;
  /** A translation key whose text fills the message's "{{type}}". */
  type?: string;
}

/** A step that also hands back what it made. */
export type Built<T> = { success: true; value: T } | { success: false; message: string; type?: string };

export const succeeded: StepResult = { success: true };

export const built = <T>(value: T): Built<T> => ({ success: true, value });

export const failed = (message: string, type?: string): { success: false; message: string; type?: string } =>
  type === undefined ? { success: false, message } : { success: false, message, type };
