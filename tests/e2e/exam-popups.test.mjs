// Popups keep to the sites the exam allows: where a page inside a popup may take
// the student, and which popups open at all. Pages come from two loopback hosts:
// 127.0.0.1 stands for an allowed site (test builds serve it over http), 127.0.0.2
// for anywhere else.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { startApp } from './harness.mjs';
import { sleep, waitFor, waitForCheckToEnd } from './workspace-helpers.mjs';
import { waitForWindow, windowIds } from './x11.mjs';

// A server that records every path asked for and serves the page `pages(path)` gives.
async function server(host, pages) {
  const asked = [];
  const s = http.createServer((req, res) => {
    asked.push(req.url);
    const page = pages(req.url);
    if (page.redirect) {
      res.writeHead(302, { location: page.redirect });
      res.end();
      return;
    }
    res.setHeader('content-type', 'text/html');
    res.end(page.html);
  });
  await new Promise((r) => s.listen(0, host, r));
  return { asked, url: `http://${host}:${s.address().port}`, close: () => s.close() };
}

test('a popup opens only for an allowed site and stays on its hosts', async () => {
  const other = await server('127.0.0.2', () => ({ html: '<title>Annet</title>annet' }));
  const target = (name) => `${other.url}/${name}`;
  // Each row's page takes the student somewhere as soon as it has loaded.
  const go = (script) => ({ html: `<title>Side</title><a id="a" href="#">lenke</a><script>addEventListener('load', () => { ${script} })</script>` });
  const allowed = await server('127.0.0.1', (url) => {
    if (url === '/link-away') return go(`location.href = ${JSON.stringify(target('link'))}`);
    if (url === '/redirect-away') return { redirect: target('redirect') };
    if (url === '/open-away') return go(`window.open(${JSON.stringify(target('open'))})`);
    if (url === '/blank-away') return go(`const a = document.getElementById('a'); a.href = ${JSON.stringify(target('blank'))}; a.target = '_blank'; a.click()`);
    if (url === '/link-inside') return go("location.href = '/inside'");
    return { html: '<title>Ordbok</title>ord' };
  });
  let app;
  try {
    app = await startApp();
    await waitForCheckToEnd(app);
    const ROWS = [
      // [label, address opened, what the allowed host serves, refusals the program logs]
      // (a window.open or new-window link without the student's click is stopped before it is even asked)
      ['allowed site', '/start', ['/start'], []],
      ['link within the allowed site', '/link-inside', ['/link-inside', '/inside'], []],
      ['link to another host', '/link-away', ['/link-away'], ['/link']],
      ['redirect to another host', '/redirect-away', ['/redirect-away'], ['/redirect']],
      ['window.open to another host', '/open-away', ['/open-away'], []],
      ['a new-window link to another host', '/blank-away', ['/blank-away'], []],
    ];
    for (const [label, address, served] of ROWS) {
      const answer = await app.invoke('open_popup', { url: allowed.url + address, label });
      assert.deepEqual(answer, { ok: true, value: null }, label);
      await waitForWindow(`^${label}$`);
      await waitFor(() => served.every((p) => allowed.asked.includes(p)), `${label}: the allowed pages`);
    }
    await sleep(1500);  // time for any wrong step to happen
    assert.deepEqual(other.asked, [], 'nothing was ever asked of the other host');
    for (const [label, , , refused] of ROWS) {
      for (const name of refused) assert.match(app.output(), new RegExp(`Popup navigation refused: ${target(name.slice(1))}`), label);
      assert.equal((await windowIds(`^${label}$`)).length, 1, `${label}: one window, no other opened`);
    }

    // A popup for any other site does not open; neither does a plain http address
    // of an allowed host's name that is no test host.
    for (const url of [other.url + '/', 'http://www.ordnett.no/', 'https://www.example.org/']) {
      const answer = await app.invoke('open_popup', { url, label: 'Annet' });
      assert.deepEqual(answer, { ok: false, error: `Popup refused: ${url} is not a site this exam allows` });
    }
    await sleep(300);
    assert.equal((await windowIds('^Annet$')).length, 0);
  } finally {
    await app?.stop();
    allowed.close();
    other.close();
  }
});
