// The viewer reads a stored PDF by ranges from the host (Range requests on the
// document's address): opening reads only what pdf.js asks for, and a piece that
// cannot be read fails what waits on it instead of leaving it waiting for ever.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import * as pdfjs from '../../node_modules/pdfjs-dist/legacy/build/pdf.mjs';
import { openByRanges } from '../../ui/oppgave-pdf-viewer.js';

// A PDF whose page objects sit together at the start and whose page contents,
// each `bytesPerPage` long, follow: the contents of a page are read only when
// the page is drawn or its text is asked for.
function makePdf(pages, bytesPerPage) {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', null];
  const kids = [];
  for (let i = 0; i < pages; i++) {
    kids.push(`${3 + i} 0 R`);
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents ${3 + pages + i} 0 R >>`);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${pages} >>`;
  for (let i = 0; i < pages; i++) {
    const body = `% ${'x'.repeat(bytesPerPage)}\nBT /F1 12 Tf 20 100 Td (side ${i + 1}) Tj ET\n`;
    objects.push(`<< /Length ${body.length} >>\nstream\n${body}endstream`);
  }
  let out = '%PDF-1.4\n';
  const offsets = objects.map((object, i) => {
    const at = out.length;
    out += `${i + 1} 0 obj\n${object}\nendobj\n`;
    return at;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  out += offsets.map((at) => `${String(at).padStart(10, '0')} 00000 n \n`).join('');
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

const PDF = makePdf(8, 400 * 1024);
const served = { bytes: 0, refuseFrom: Infinity };
const server = http.createServer((req, res) => {
  const [, from, to] = /^bytes=(\d+)-(\d+)$/.exec(req.headers.range ?? '') ?? [];
  if (from === undefined) {
    res.statusCode = 400;
    return res.end('a range is expected');
  }
  const first = Number(from);
  const last = Math.min(Number(to), PDF.length - 1);
  if (first >= served.refuseFrom) {
    res.statusCode = 500;
    return res.end('the stored file could not be read');
  }
  served.bytes += last - first + 1;
  res.writeHead(206, { 'Content-Range': `bytes ${first}-${last}/${PDF.length}`, 'Content-Length': last - first + 1 });
  res.end(PDF.subarray(first, last + 1));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const URL_ = `http://127.0.0.1:${server.address().port}/workspace/oppgave.pdf`;
after(() => server.close());

function withinSeconds(promise, seconds, what) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: still waiting after ${seconds} s`)), seconds * 1000);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

test('opening reads the pieces asked for, not the whole file, and a page reads its own', async () => {
  served.bytes = 0;
  served.refuseFrom = Infinity;
  const opening = openByRanges(pdfjs, URL_);
  const doc = await withinSeconds(opening.promise, 20, 'the opening');
  try {
    assert.equal(doc.numPages, 8);
    assert.ok(served.bytes < PDF.length / 2, `${served.bytes} of ${PDF.length} bytes read to open`);
    const text = await withinSeconds((await doc.getPage(7)).getTextContent(), 20, 'page 7');
    assert.equal(text.items.map((item) => item.str).join(''), 'side 7');
  } finally {
    await opening.destroy();
  }
});

test('a piece that cannot be read fails the step that waits on it', async () => {
  served.refuseFrom = Infinity;
  const opening = openByRanges(pdfjs, URL_);
  const doc = await withinSeconds(opening.promise, 20, 'the opening');
  const errors = [];
  const consoleError = console.error;
  console.error = (...args) => errors.push(args.join(' '));
  try {
    served.refuseFrom = PDF.length / 2;
    const page = await withinSeconds(doc.getPage(6), 20, 'page 6 itself');
    await assert.rejects(
      withinSeconds(Promise.race([page.getTextContent(), opening.failure]), 20, 'page 6'),
      /the stored file could not be read/);
    assert.ok(errors.some((line) => line.startsWith('[PDF] range error:')), errors.join('\n'));
  } finally {
    console.error = consoleError;
    // Not waited for, as the viewer does not: pdf.js's ending still waits for the piece.
    opening.destroy().catch(() => {});
  }
});
