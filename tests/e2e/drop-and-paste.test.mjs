// Outside text on the real program: text dragged into the editor from the PDF
// viewer, the dictionary panel or another program, and text pasted from the
// clipboard (filled by another program or copied inside the page), never reaches
// the editor or the delivered record. Every drag and paste here is done with the
// real mouse and keys (xdotool), with real text to carry.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startApp } from './harness.mjs';
import {
  addFiles, click, isHidden, prepRows, shownOfType, sleep, stageFiles, startSession, stopApp, typeKeys, waitFor,
  waitForCheckToEnd,
} from './workspace-helpers.mjs';
import { run, key, selectionOwner } from './x11.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const REFUSED = 'Liming er ikke tillatt.';
const LOG_LINE = 'Security: Blocked paste attempt';

// Presses at `from`, moves in small steps (as a hand does, past the drag
// threshold) and lets go at `to`. Screen and page coordinates are the same: the
// main window covers the screen.
async function dragWithMouse(from, to) {
  await run('xdotool', ['mousemove', String(from.x), String(from.y)]);
  await sleep(100);
  await run('xdotool', ['mousedown', '1']);
  const steps = 12;
  for (let i = 1; i <= steps; i++) {
    const x = Math.round(from.x + ((to.x - from.x) * i) / steps);
    const y = Math.round(from.y + ((to.y - from.y) * i) / steps);
    await run('xdotool', ['mousemove', String(x), String(y)]);
    await sleep(60);
  }
  await sleep(200);
  await run('xdotool', ['mouseup', '1']);
  await sleep(500);
}

// The centre of the first element matching `selector`, on screen.
function centreOf(app, selector) {
  return app.browser.execute((s) => {
    const r = document.querySelector(s).getBoundingClientRect();
    return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };
  }, selector);
}

// Selects the text of the first element matching `selector` that holds `text`.
function selectText(app, selector, text) {
  return app.browser.execute((s, t) => {
    const el = [...document.querySelectorAll(s)].find((e) => e.textContent.includes(t));
    el.scrollIntoView({ block: 'center' });
    const range = document.createRange();
    range.selectNodeContents(el);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    const r = el.getBoundingClientRect();
    return { selected: getSelection().toString(), x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };
  }, selector, text);
}

// Counts the drag events the page itself sees, ahead of every guard of the page.
function watchDrags(app) {
  return app.browser.execute(() => {
    window.__drags = { dragstart: 0, dragenter: 0, drop: 0 };
    if (window.__dragWatch) return;
    window.__dragWatch = true;
    for (const type of Object.keys(window.__drags)) window.addEventListener(type, () => { window.__drags[type] += 1; }, true);
  });
}
const drags = (app) => app.browser.execute(() => window.__drags);
const editorText = (app) => app.browser.execute(() => document.getElementById('editor').innerText);
const refusals = (app) => shownOfType(app, 'message').filter((d) => d.message === REFUSED).length;
const logLines = (app) => app.output().split(LOG_LINE).length - 1;

// Places the caret at the end of the editor's text.
async function caretAtEnd(app) {
  await app.browser.execute(() => {
    const editor = document.getElementById('editor');
    editor.focus();
    const range = document.createRange();
    range.selectNodeContents(editor);
    range.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
  });
}

function deliveredRecord(app) {
  const name = fs.readdirSync(app.desktop).find((f) => f.endsWith('.tavlio'));
  return JSON.parse(fs.readFileSync(path.join(app.desktop, name), 'utf8'));
}

describe('inside the page, under the lock', () => {
  let app;
  before(async () => {
    app = await startApp();
    await waitForCheckToEnd(app);
    await addFiles(app, stageFiles(app, [['ti-sider.pdf']]));
    await waitFor(async () => (await prepRows(app)).length === 1, 'the assignment file');
    await startSession(app, 'Kari Nordmann');
    await click(app, '#editor');
    await typeKeys(app, 'Egen tekst.');
    await app.browser.execute(() => document.querySelector('.oppgave-pdf-row').click());
    await waitFor(() => app.browser.execute(() => document.querySelectorAll('.textLayer span').length > 0),
      'the PDF text layer');
    await watchDrags(app);
  });
  after(async () => { await stopApp(app); });

  test('text dragged from the PDF viewer or the dictionary panel is refused as a paste is', async () => {
    const sources = [
      ['the PDF viewer', async () => selectText(app, '.pdf-page-container[data-page-num="1"] .textLayer span', 'Side 1')],
      ['the dictionary panel', async () => {
        await click(app, '#ordbok-btn');
        await app.browser.execute(() => document.getElementById('ordbok-input').focus());
        await typeKeys(app, 'hus');
        await waitFor(() => app.browser.execute(() => [...document.querySelectorAll('#ordbok-results .ordbok-entry h3')]
          .some((h) => h.textContent === 'hus')), 'the entry "hus"');
        return selectText(app, '#ordbok-results .ordbok-entry .form-value', 'huset');
      }],
    ];
    for (const [source, select] of sources) {
      const before = await editorText(app);
      const [messages, lines] = [refusals(app), logLines(app)];
      await watchDrags(app);
      const from = await select();
      assert.ok(from.selected.trim().length > 0, `${source}: text selected to drag`);
      await dragWithMouse(from, await centreOf(app, '#editor'));
      const seen = await drags(app);
      // The drag really started and really ended over the editor: the guard, not a
      // failed drag, kept the text out.
      assert.ok(seen.dragstart >= 1 && seen.drop === 1, `${source}: ${JSON.stringify(seen)}`);
      await waitFor(() => refusals(app) === messages + 1, `${source}: the message "${REFUSED}"`);
      await waitFor(() => logLines(app) === lines + 1, `${source}: the log line`);
      assert.equal(await editorText(app), before, `${source}: the editor unchanged`);
      if (!(await isHidden(app, 'ordbok-panel'))) await click(app, '#close-ordbok');
    }
  });

  test('text on the clipboard, from another program or copied in the page, is refused', async () => {
    const ctrlV = () => key('ctrl+v');
    // The middle button pastes the primary selection (text another program has selected).
    const middleClick = async () => {
      const at = await centreOf(app, '#editor');
      await run('xdotool', ['mousemove', String(at.x), String(at.y), 'click', '2']);
    };
    const cases = [
      ['another program', async () => selectionOwner('Tekst fra et annet program'), ctrlV, true],
      ['another program\'s selection, middle button', async () => selectionOwner('Markert i et annet program', 'primary'),
        middleClick, false],
      ['the PDF viewer', async () => {
        await selectText(app, '.pdf-page-container[data-page-num="2"] .textLayer span', 'Side 2');
        await key('ctrl+c');
        await waitFor(async () => {
          try { return /Side 2/.test((await run('xclip', ['-selection', 'clipboard', '-o'])).stdout); } catch { return false; }
        }, 'the copied text on the clipboard', 5000);
        return null;
      }, ctrlV, true],
    ];
    // [source, fill the clipboard, paste, whether the page hears of it]
    for (const [source, fill, paste, heard] of cases) {
      const owner = await fill();
      try {
        const before = await editorText(app);
        const [messages, lines] = [refusals(app), logLines(app)];
        await caretAtEnd(app);
        await paste();
        if (heard) {
          await waitFor(() => refusals(app) === messages + 1, `${source}: the message "${REFUSED}"`);
          await waitFor(() => logLines(app) === lines + 1, `${source}: the log line`);
        }
        await sleep(500);
        assert.equal(await editorText(app), before, `${source}: the editor unchanged`);
      } finally {
        owner?.kill();
      }
    }
  });

  test('the delivered record holds none of the refused text', async () => {
    await click(app, '#export-btn');
    await click(app, '#confirm-delivery');
    await waitFor(async () => !(await isHidden(app, 'success-screen')), 'the success screen');
    const record = deliveredRecord(app);
    const log = JSON.parse(record.diff_log);
    assert.deepEqual(log.filter((e) => /Paste|Drop|Drag|Yank/.test(e.type ?? '')), []);
    // Each attempt is in the record, without what it carried.
    const refused = log.filter((e) => e.event === 'PASTE_REFUSED');
    assert.ok(refused.some((e) => e.via === 'drop'), 'a refused drop is recorded');
    assert.ok(refused.some((e) => e.via === 'paste'), 'a refused paste is recorded');
    assert.ok(refused.every((e) => Object.keys(e).join() === 't,event,via'), JSON.stringify(refused));
    for (const refused of ['Side 1', 'Side 2', 'huset', 'annet program']) {
      assert.ok(!record.content.includes(refused), refused);
      assert.ok(!log.some((e) => (e.v ?? '').includes(refused)), refused);
    }
    assert.match(record.content, /Egen tekst\./);
  });
});

// Under the lock the pointer is held by the program and every other window is kept
// below the exam, so another program's window never gets the press that starts a drag.
// This run lifts the grab (a test build's switch): whichever wall stops it, the lock's
// restacking or the host's refusal of drags from other windows, nothing reaches the page.
test('text dragged from another program never reaches the page', async () => {
  const app = await startApp({ env: { TAVLIO_BENCH_NO_GRAB: '1' } });
  let source;
  try {
    await waitForCheckToEnd(app);
    await startSession(app, 'Kari Nordmann');
    await click(app, '#editor');
    await typeKeys(app, 'Egen tekst.');
    await watchDrags(app);
    const before = await editorText(app);
    const [messages, lines] = [refusals(app), logLines(app)];

    const said = [];
    source = spawn('/usr/bin/python3', [path.join(HERE, 'drag-source.py'), 'Tekst fra et annet program', '900', '600'],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    source.stdout.on('data', (d) => said.push(...String(d).split('\n').filter(Boolean)));
    await waitFor(() => said.includes('ready'), 'the other program');
    await sleep(300);
    await dragWithMouse({ x: 1020, y: 640 }, await centreOf(app, '#editor'));
    // The lock keeps every other window below the exam, so the press may never reach the
    // other program; when it does, its drag ends without the text being asked for.
    await waitFor(() => said.includes('drag-end'), 'the drag to end', 4000).catch(() => {});
    if (said.includes('drag-begin')) assert.ok(said.includes('drag-end'), 'a started drag ended');
    assert.ok(!said.includes('data-get'), 'the text was never asked for');
    assert.deepEqual(await drags(app), { dragstart: 0, dragenter: 0, drop: 0 }, 'the page saw nothing of the drag');
    assert.equal(await editorText(app), before);
    assert.equal(refusals(app), messages);
    assert.equal(logLines(app), lines);
  } finally {
    source?.kill();
    await stopApp(app);
  }
});
