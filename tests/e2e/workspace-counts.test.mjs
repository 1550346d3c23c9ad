// The word and character counts under the editor: what the student typed, shown at
// once after a restore as well.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startApp, makeHome, removeTempDir } from './harness.mjs';
import {
  click, isHidden, startSession, typeKeys, waitFor, waitForCheckToEnd, navigate, readPayload, killApp, stopApp, textOf,
} from './workspace-helpers.mjs';

const counts = async (app) => [await textOf(app, '#word-count'), await textOf(app, '#char-count')];

test('counts hold what was typed, and a restored text shows its counts at once', async () => {
  const home = makeHome();
  try {
    let app = await startApp({ home });
    await waitForCheckToEnd(app);
    await startSession(app, 'Kari Nordmann');
    await click(app, '#editor');
    await typeKeys(app, 'Hei\ndu');
    // Five letters and the one line break: the second line is a block of its own.
    assert.deepEqual(await counts(app), ['Ord: 2', 'Tegn: 6']);
    const html = await app.browser.execute(() => document.getElementById('editor').innerHTML);
    await waitFor(() => readPayload(app)?.htmlContent === html, 'the text on disk');
    await killApp(app);

    app = await startApp({ home, navigate: false });
    app.answerDialogs([{ ask: true }]);
    await navigate(app);
    await waitFor(async () => !(await isHidden(app, 'writing-screen')), 'the restored session');
    assert.deepEqual(await counts(app), ['Ord: 2', 'Tegn: 6']);
    await stopApp(app);
  } finally {
    removeTempDir(home);
  }
});
