// Every timer of the workspace, in milliseconds, in one place. The language
// aid's own delays (spell check after the last input, word prediction after a
// keystroke) stand named at the head of their scripts.

// A full save of the session, from page start until a delivery.
export const AUTOSAVE_INTERVAL_MS = 5000;
// One save after the session starts, once its screen is settled.
export const SAVE_AFTER_START_MS = 1000;
// The recovery check waits for the window to settle before the host shows a dialog.
export const RECOVERY_CHECK_DELAY_MS = 500;
// The first spell check after the document has loaded.
export const INITIAL_SPELL_SCAN_DELAY_MS = 1000;
// The clock ticks just after each whole minute, never just before it.
export const MINUTE_TICK_MARGIN_MS = 20;
