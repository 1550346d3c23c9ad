import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  nameProblem, fileLimitCheck, fileNameFromPath, isWordFile, pdfNameFor, countWords, countChars,
  payloadName, payloadText, saveTimestamp, errorAsJson, addFailedMessage, CHAR_SETS, timeOfDay, freeName,
} from '../../ui/workspace-rules.js';

test('name check: at least three code units after trimming', () => {
  const cases = [
    ['', 'missing'], ['   ', 'missing'], ['\u00a0\t', 'missing'],
    ['Al', 'too-short'], ['  Al  ', 'too-short'], ['😀', 'too-short'],
    ['Ali', null], ['  Ali ', null], ['😀a', null],
  ];
  for (const [raw, expected] of cases) assert.equal(nameProblem(raw), expected, JSON.stringify(raw));
});

test('file limits: 10 before the start, permission for the 11th and 12th, never a 13th', () => {
  const cases = [
    [0, false, 'ok'], [9, false, 'ok'], [10, false, 'startup-cap'], [11, false, 'startup-cap'], [12, false, 'hard-cap'],
    [0, true, 'ok'], [9, true, 'ok'], [10, true, 'ask'], [11, true, 'ask'], [12, true, 'hard-cap'], [13, true, 'hard-cap'],
  ];
  for (const [count, started, expected] of cases) {
    assert.equal(fileLimitCheck(count, started), expected, `${count} ${started}`);
  }
});

test('file names: last path part, Word detection, renaming after conversion', () => {
  assert.equal(fileNameFromPath('/home/elev/Oppgave 1.pdf'), 'Oppgave 1.pdf');
  assert.equal(fileNameFromPath('C:\\Users\\elev\\a.docx'), 'a.docx');
  assert.equal(fileNameFromPath('plain.pdf'), 'plain.pdf');
  for (const [name, word] of [['a.docx', true], ['a.DOC', true], ['a.Docx', true], ['a.pdf', false], ['docx', false]]) {
    assert.equal(isWordFile(name), word, name);
  }
  const renames = [
    ['oppgave.docx', 'oppgave.pdf'], ['OPPGAVE.DOCX', 'OPPGAVE.pdf'], ['gammel.doc', 'gammel.pdf'],
    ['x.DOC', 'x.pdf'], ['blandet.Docx', 'blandet.Docx.pdf'], ['a.docx.docx', 'a.docx.pdf'],
  ];
  for (const [from, to] of renames) assert.equal(pdfNameFor(from), to, from);
});

test('counts: Unicode white space separates words, characters are UTF-16 units', () => {
  const cases = [
    ['', 0, 0], ['   \n\n ', 0, 6], ['a  b', 2, 4], ['hei\u00a0du', 2, 6],
    ['en\ntre\u3000fire', 3, 11], ['😀', 1, 2], ['  ord  ', 1, 7],
  ];
  for (const [text, words, chars] of cases) {
    assert.equal(countWords(text), words, JSON.stringify(text));
    assert.equal(countChars(text), chars, JSON.stringify(text));
  }
});

test('payload: members in order, "Anonym" for an empty name, 24-character UTC stamp', () => {
  assert.equal(payloadName('  '), 'Anonym');
  assert.equal(payloadName(' Kari '), 'Kari');
  const stamp = saveTimestamp(new Date(Date.UTC(2026, 1, 3, 9, 5, 3, 7)));
  assert.equal(stamp, '2026-02-03T09:05:03.007Z');
  assert.equal(stamp.length, 24);
  const text = payloadText({
    name: 'Kari "K"', htmlContent: '<b>x</b>', logJson: '[{"t":1,"v":"","type":"init"}]',
    timestamp: stamp, language: 'nn', pdfNames: ['a.pdf', '<b>.pdf'],
  });
  const parsed = JSON.parse(text);
  assert.deepEqual(Object.keys(parsed), ['name', 'htmlContent', 'diffLog', 'timestamp', 'language', 'pdfNames']);
  assert.deepEqual(parsed.diffLog, [{ t: 1, v: '', type: 'init' }]);
  assert.equal(parsed.name, 'Kari "K"');
  assert.deepEqual(parsed.pdfNames, ['a.pdf', '<b>.pdf']);
});

test('error texts shown to the student', () => {
  assert.equal(errorAsJson('Disk full'), '"Disk full"');
  assert.equal(errorAsJson(new Error('boom')), '"boom"');
  assert.equal(errorAsJson({ code: 5 }), '{"code":5}');
  assert.equal(addFailedMessage('a.docx', 'soffice failed'), 'Kunne ikke legge til "a.docx".\nFeil: soffice failed');
  assert.equal(addFailedMessage('a.pdf', new Error('x')), 'Kunne ikke legge til "a.pdf".\nFeil: x');
});

test('special characters are single precomposed code points', () => {
  assert.equal(CHAR_SETS.de.length, 7);
  assert.equal(CHAR_SETS.fr.length, 15);
  assert.equal(CHAR_SETS.es.length, 15);
  for (const list of Object.values(CHAR_SETS)) {
    for (const c of list) {
      assert.equal([...c].length, 1);
      assert.equal(c.normalize('NFC'), c);
    }
  }
});

test('the word count agrees with splitting at runs of white space', () => {
  const reference = (text) => (text.trim() === '' ? 0 : text.trim().split(/\s+/).length);
  const alphabet = ['a', 'b', ' ', '\n', '\t', '\u00a0', '\u2003', '\u3000', '\ufeff', '\u0085', '\u200b', 'ø', '😀'];
  let x = 5;
  for (let n = 0; n < 2000; n++) {
    let text = '';
    const length = n % 23;
    for (let i = 0; i < length; i++) {
      x = (x * 1103515245 + 12345) % 2147483648;
      text += alphabet[x % alphabet.length];
    }
    assert.equal(countWords(text), reference(text), JSON.stringify(text));
  }
});

test('the restore question shows the save time in Norwegian 24-hour form whatever the locale', () => {
  const afternoon = new Date(2026, 11, 15, 17, 4, 1).toISOString();
  assert.equal(timeOfDay(afternoon), '17:04:01');
  assert.equal(timeOfDay(new Date(2026, 11, 15, 9, 5, 0).toISOString()), '09:05:00');
  assert.equal(timeOfDay('not a time'), 'not a time');
});

test('a second file of the same name gets a free name before it is stored', () => {
  const cases = [
    ['oppgave.pdf', [], 'oppgave.pdf'],
    ['oppgave.pdf', ['oppgave.pdf'], 'oppgave (2).pdf'],
    ['oppgave.pdf', ['oppgave.pdf', 'oppgave (2).pdf'], 'oppgave (3).pdf'],
    ['notater', ['notater'], 'notater (2)'],
    ['.pdf', ['.pdf'], '.pdf (2)'],
  ];
  for (const [name, taken, expected] of cases) assert.equal(freeName(name, taken), expected, `${name} beside ${taken}`);
});
