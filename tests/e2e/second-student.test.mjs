// Two students, one after the other, on the same account: the first one's display
// settings come back with a restore of that session, but the second session starts
// at the defaults and cannot take in the first one's delivery as an assignment file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startApp, makeHome, removeTempDir } from './harness.mjs';
import {
  click, isHidden, typeKeys, startSession, waitFor, waitForCheckToEnd, navigate, readPayload, killApp, stopApp,
  addFiles, prepRows, stageFiles,
} from './workspace-helpers.mjs';

const look = (app) => app.browser.execute(() => ({
  zoom: document.documentElement.style.zoom,
  highContrast: document.documentElement.classList.contains('high-contrast'),
}));

test('display settings belong to the session, and a delivery is never an assignment file', async () => {
  const home = makeHome();
  try {
    // The first student: larger text and high contrast, then a crash.
    let app = await startApp({ home });
    await waitForCheckToEnd(app);
    await startSession(app, 'Kari Nordmann');
    // Clicked in the page: at 125 % the toolbar's end may lie past the window's edge.
    await app.browser.execute(() => {
      document.getElementById('text-larger-btn').click();
      document.getElementById('high-contrast-btn').click();
    });
    await click(app, '#editor');
    await typeKeys(app, 'Hei');
    await waitFor(() => readPayload(app)?.htmlContent === 'Hei', 'the text on disk');
    await killApp(app);

    // Restored: the settings are back; then delivered.
    app = await startApp({ home, navigate: false });
    app.answerDialogs([{ ask: true }]);
    await navigate(app);
    await waitFor(async () => !(await isHidden(app, 'writing-screen')), 'the restored session');
    assert.deepEqual(await look(app), { zoom: '1.25', highContrast: true });
    await app.browser.execute(() => document.getElementById('export-btn').click());
    await app.browser.execute(() => document.getElementById('confirm-delivery').click());
    await waitFor(async () => !(await isHidden(app, 'success-screen')), 'the delivery');
    const delivered = fs.readdirSync(app.desktop).map((name) => path.join(app.desktop, name));
    assert.equal(delivered.length, 2);
    await stopApp(app);

    // The next student: the defaults; the deliveries picked with a PDF are refused, the PDF is taken.
    app = await startApp({ home });
    await waitForCheckToEnd(app);
    assert.deepEqual(await look(app), { zoom: '', highContrast: false });
    const docx = delivered.find((p) => p.endsWith('.docx'));
    const [pdf] = stageFiles(app, [['oppgave-en.pdf']]);
    await addFiles(app, [...delivered, pdf]);
    await waitFor(async () => (await prepRows(app)).length === 1, 'the assignment file added');
    assert.deepEqual((await prepRows(app)).map(([name]) => name), ['oppgave-en.pdf']);
    for (const file of delivered) assert.match(app.output(), new RegExp(`Picked file refused \\(a delivery of this program\\): ${file.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}`));
    assert.ok(fs.existsSync(docx));
    await startSession(app, 'Ola Nordmann');
    assert.deepEqual(await look(app), { zoom: '', highContrast: false });
    await stopApp(app);
  } finally {
    removeTempDir(home);
  }
});
