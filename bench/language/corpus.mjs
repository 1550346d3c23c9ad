// Correct Norwegian text for the quality report: the translated interface
// strings of LibreOffice (Debian packages libreoffice-l10n-nb and
// libreoffice-l10n-nn), which the vocabulary generator does not read.
// Only whole sentences are kept: at least six words, ending in a full stop,
// without markup, placeholders or menu accelerators.
import fs from 'node:fs';
import path from 'node:path';

const RESOURCE_DIR = (lang) => `/usr/lib/libreoffice/program/resource/${lang}/LC_MESSAGES`;

// Reads the translated strings of a GNU .mo catalogue.
function readMo(file) {
  const data = fs.readFileSync(file);
  const magic = data.readUInt32LE(0);
  const read = magic === 0x950412de ? (o) => data.readUInt32LE(o) : (o) => data.readUInt32BE(o);
  const count = read(8);
  const translations = read(16);
  const strings = [];
  for (let i = 0; i < count; i++) {
    const length = read(translations + i * 8);
    const offset = read(translations + i * 8 + 4);
    const text = data.subarray(offset, offset + length).toString('utf8');
    for (const part of text.split('\0')) if (part) strings.push(part);
  }
  return strings;
}

function isSentence(text) {
  if (!/^[A-ZÆØÅ][^\n]*[a-zæøå]\.$/.test(text)) return false;
  if (/[~%$<>{}\[\]|\\_=#@*"“”„]|\.\.\.|https?:|\w\.\w/.test(text)) return false;
  return text.split(/\s+/).length >= 6;
}

export function sentences(lang) {
  const dir = RESOURCE_DIR(lang);
  if (!fs.existsSync(dir)) {
    throw new Error(`${dir} is missing: apt-get install libreoffice-l10n-${lang}`);
  }
  const seen = new Set();
  const result = [];
  for (const name of fs.readdirSync(dir).sort()) {
    if (!name.endsWith('.mo')) continue;
    for (const raw of readMo(path.join(dir, name))) {
      const text = raw.replace(/\s+/g, ' ').trim();
      if (!isSentence(text) || seen.has(text)) continue;
      seen.add(text);
      result.push(text);
    }
  }
  return result;
}
