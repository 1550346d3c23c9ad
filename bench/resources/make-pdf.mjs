// Writes a valid one-page PDF of about `megabytes` MB: the page's text plus
// one large stream object that no page uses (as a scanned attachment would be).
import fs from 'node:fs';

export function writeLargePdf(file, megabytes) {
  const fd = fs.openSync(file, 'w');
  let offset = 0;
  const offsets = [];
  const put = (data) => {
    const buffer = typeof data === 'string' ? Buffer.from(data, 'latin1') : data;
    fs.writeSync(fd, buffer);
    offset += buffer.length;
  };
  const object = (n, body) => { offsets[n] = offset; put(`${n} 0 obj\n${body}\nendobj\n`); };
  try {
    put('%PDF-1.4\n%\xe2\xe3\xcf\xd3\n');
    object(1, '<< /Type /Catalog /Pages 2 0 R >>');
    object(2, '<< /Type /Pages /Kids [3 0 R] /Count 1 >>');
    object(3, '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>');
    const text = 'BT /F1 24 Tf 72 760 Td (Stor oppgave) Tj ET';
    object(4, `<< /Length ${text.length} >>\nstream\n${text}\nendstream`);
    object(5, '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>');
    const size = megabytes * 1024 * 1024;
    offsets[6] = offset;
    put(`6 0 obj\n<< /Length ${size} >>\nstream\n`);
    const chunk = Buffer.alloc(1024 * 1024);
    let seed = 12345;
    for (let i = 0; i < chunk.length; i++) { seed = (seed * 1103515245 + 12345) >>> 0; chunk[i] = seed >>> 24; }
    for (let written = 0; written < size; written += chunk.length) put(chunk.subarray(0, Math.min(chunk.length, size - written)));
    put('\nendstream\nendobj\n');
    const xref = offset;
    put(`xref\n0 7\n0000000000 65535 f \n`);
    for (let n = 1; n <= 6; n++) put(`${String(offsets[n]).padStart(10, '0')} 00000 n \n`);
    put(`trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`);
  } finally {
    fs.closeSync(fd);
  }
}
