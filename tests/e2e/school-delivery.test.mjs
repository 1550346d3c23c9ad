// Delivery to the school's WebDAV folder in the real program, against a real Apache
// with mod_dav over TLS: local first, the plain truth on the success screen while the
// server is down, and the delivery arriving byte for byte once it is back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startApp, freePort, removeTempDir } from './harness.mjs';
import {
  click, isHidden, typeKeys, startSession, waitFor, waitForCheckToEnd, stopApp, textOf,
} from './workspace-helpers.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const SERVER = path.join(ROOT, 'tests/support/webdav-server');
const WAITING = 'Lagret på denne maskinen – blir sendt når nettet er tilbake. Si fra til læreren.';

function server(...args) {
  const run = spawnSync(SERVER, args, { encoding: 'utf8' });
  assert.equal(run.status, 0, `webdav-server ${args[0]}: ${run.stderr}`);
}

test('with the school server down the student is told the truth, and the delivery arrives once it is back', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavlio-dav-'));
  const port = await freePort();
  server('start', dir, String(port));
  server('stop', dir);  // certificates made, server down on exam day
  const profile = path.join(dir, 'profile.json');
  fs.writeFileSync(profile, JSON.stringify({
    name: 'Norsk', spellCheck: false, prediction: false, dictionary: false, readAloud: false, sites: [], languages: ['nb'],
    delivery: { url: `https://127.0.0.1:${port}/dav/`, user: 'drop', password: 'drop-secret' },
  }));
  const app = await startApp({ env: { TAVLIO_TEST_EXAM_PROFILE: profile, TAVLIO_TEST_DELIVERY_CA: path.join(dir, 'ca.crt') } });
  try {
    await waitForCheckToEnd(app);
    await startSession(app, 'Kari Nordmann');
    await click(app, '#editor');
    await typeKeys(app, 'Hei fra eksamen');
    await click(app, '#export-btn');
    await click(app, '#confirm-delivery');
    await waitFor(async () => !(await isHidden(app, 'success-screen')), 'the success screen');

    await waitFor(async () => (await textOf(app, '#school-delivery')) === WAITING, 'the waiting notice', 20000);
    const record = fs.readdirSync(app.desktop).find((n) => n.endsWith('.tavlio'));
    const docx = record.replace(/\.tavlio$/, '.docx');
    assert.ok(fs.existsSync(path.join(app.desktop, docx)), 'both files on the Desktop');
    const seal = JSON.parse(fs.readFileSync(path.join(app.desktop, record), 'utf8')).hash;
    const page = await app.browser.execute(() => document.documentElement.outerHTML);
    assert.equal(page.includes('drop-secret'), false, 'the password never reaches the page');

    server('start', dir, String(port));
    await waitFor(async () => /^Levert til skolen kl\. \d\d:\d\d \(kode [0-9a-f]{6}\)$/.test(await textOf(app, '#school-delivery')),
      'the delivered notice', 60000);
    assert.match(await textOf(app, '#school-delivery'), new RegExp(`\\(kode ${seal.slice(0, 6)}\\)$`));
    for (const name of [record, docx])
      assert.deepEqual(fs.readFileSync(path.join(dir, 'dav', name)), fs.readFileSync(path.join(app.desktop, name)), name);
    const receipt = JSON.parse(fs.readFileSync(path.join(app.desktop, record.replace(/\.tavlio$/, '.kvittering.json')), 'utf8'));
    assert.equal(receipt.state, 'delivered');
    assert.equal(receipt.hash, seal);
    assert.equal(JSON.stringify(receipt).includes('drop-secret'), false);
  } finally {
    await stopApp(app);
    spawnSync(SERVER, ['stop', dir]);
    removeTempDir(dir);
  }
});
