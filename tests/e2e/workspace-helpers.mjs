// Shared steps of the workspace's end-to-end tests.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { APP_URL, sleep, waitFor } from './harness.mjs';

export { sleep, waitFor };

export const FIXTURES = path.join(path.dirname(fileURLToPath(import.meta.url)), 'fixtures');
export const fixture = (name) => path.join(FIXTURES, name);

// Navigates once the canned dialog answers are in place (the recovery
// question comes 500 ms after the page starts).
export async function navigate(app) {
  await app.browser.url(APP_URL);
  await waitFor(() => app.browser.execute(() => document.readyState === 'complete'), 'the document');
}

// Copies fixtures under new names into a folder of the temporary HOME.
export function stageFiles(app, files) {
  const dir = path.join(app.home, 'filer');
  fs.mkdirSync(dir, { recursive: true });
  return files.map(([source, name]) => {
    const target = path.join(dir, name ?? source);
    fs.copyFileSync(fixture(source), target);
    return target;
  });
}

export const byId = (app, id) => app.browser.$('#' + id);

export async function click(app, selector) {
  await (await app.browser.$(selector)).click();
}

export async function textOf(app, selector) {
  return app.browser.execute((s) => {
    const el = document.querySelector(s);
    return el ? el.textContent : null;
  }, selector);
}

export async function isHidden(app, id) {
  return app.browser.execute((i) => document.getElementById(i).classList.contains('hidden'), id);
}

// Types key by key (the driver merges repeated keys sent in one string).
export async function typeKeys(app, text) {
  for (const ch of text) await app.browser.keys(ch === '\n' ? 'Enter' : ch);
}

export async function setName(app, name) {
  const input = await byId(app, 'student-name');
  await input.clearValue();
  if (name) await input.setValue(name);
}

// The rows of the preparation screen's file list: [name, tag].
export async function prepRows(app) {
  return app.browser.execute(() => [...document.querySelectorAll('#prep-file-list .prep-file-row')]
    .map((row) => [row.querySelector('.prep-file-name').textContent, row.querySelector('.status-tag').textContent]));
}

// Adds files through the panel or preparation button with the open dialog answered.
export async function addFiles(app, paths, { button = 'add-file-btn', then = [] } = {}) {
  app.answerDialogs([{ open: paths }, ...then]);
  await click(app, '#' + button);
}

export async function startSession(app, name) {
  await setName(app, name);
  await click(app, '#start-session-btn');
  await waitFor(async () => !(await isHidden(app, 'writing-screen')), 'the writing screen');
}

// Starts the session, types `text` in the editor and waits until it is on disk.
export async function writeUntilSaved(app, name, text) {
  await startSession(app, name);
  await click(app, '#editor');
  await typeKeys(app, text);
  await waitFor(() => readPayload(app)?.htmlContent === text, 'the text on disk');
}

export function recoveryFile(app) {
  return path.join(app.dataDir, 'recovery.json');
}

export function journalFile(app) {
  return path.join(app.dataDir, 'recovery.journal');
}

// The changes of the journal beside a recovery file with this signature (its
// header names the file it extends; a last line without its line break was cut
// short). Signatures are not checked here: the program does that.
function journalChanges(app, signature) {
  let text;
  try {
    text = fs.readFileSync(journalFile(app), 'utf8');
  } catch {
    return [];
  }
  const lines = text.split('\n').slice(0, -1);
  if (lines.length === 0 || JSON.parse(lines[0]).base !== signature) return [];
  return lines.slice(1).map((line) => JSON.parse(line).record);
}

// The payload that the recovery file and its journal hold, or null when there
// is none.
export function readPayload(app) {
  try {
    const file = JSON.parse(fs.readFileSync(recoveryFile(app), 'utf8'));
    const payload = JSON.parse(file.payload);
    let htmlJson = JSON.stringify(payload.htmlContent);
    for (const change of journalChanges(app, file.signature)) {
      if (change.diffLog) payload.diffLog.push(...change.diffLog);
      if (change.htmlContent) {
        const [start, removed, inserted] = change.htmlContent;
        htmlJson = htmlJson.slice(0, start) + inserted + htmlJson.slice(start + removed);
      }
      for (const key of ['name', 'timestamp', 'language', 'pdfNames']) if (key in change) payload[key] = change[key];
    }
    payload.htmlContent = JSON.parse(htmlJson);
    return payload;
  } catch {
    return null;
  }
}

// The recovery check asks the host 500 ms after the page starts.
export async function waitForCheckToEnd(app) {
  await sleep(700);
}

export function shownOfType(app, type) {
  return app.shownDialogs().filter((d) => d.type === type);
}

// Switches read-aloud on through the dictionary panel's settings and waits for the voices.
export async function switchReadAloudOn(app) {
  const b = app.browser;
  await click(app, '#ordbok-btn');
  await click(app, '#ordbok-settings-toggle');
  await b.execute(() => document.getElementById('toggle-floating-tts').click());
  await waitFor(() => b.execute(() => !document.getElementById('tts-inline-controls').classList.contains('hidden')),
    'the read-aloud controls');
  await waitFor(() => b.execute(() => [...document.getElementById('tts-voice-select').options]
    .some((o) => o.textContent === 'Norsk bokmål (espeak-ng)')), 'the Norwegian voice');
  await click(app, '#close-ordbok');
}

// Ends the program. The harness's removal of the temporary folders can race
// with the web process's last cache writes (ENOTEMPTY); that is no failure of
// the program, so it is retried once and otherwise left behind.
async function ending(app, step) {
  try {
    await step();
  } catch (error) {
    if (error.code !== 'ENOTEMPTY') throw error;
    await sleep(500);
    fs.rmSync(path.join(app.home, '.cache'), { recursive: true, force: true, maxRetries: 5 });
  }
}
export const stopApp = (app) => ending(app, () => app.stop());
export const killApp = (app) => ending(app, () => app.kill());
