// The editor-text layer: spans of the editor's text among its text nodes, and
// the one insertion path every tool uses. jsdom has no insertText command, so
// insertion here goes through the direct write and its hand-sent input event.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { JSDOM } from 'jsdom';
import { UI_DIR } from './helpers/page.js';

function openPage(html) {
  const dom = new JSDOM(`<!DOCTYPE html><html><body><div id="editor" contenteditable="true">${html}</div></body></html>`,
    { runScripts: 'outside-only', pretendToBeVisual: true });
  const win = dom.window;
  win.eval(readFileSync(path.join(UI_DIR, 'mirvel/editor-text.js'), 'utf8'));
  const editor = win.document.getElementById('editor');
  const events = [];
  for (const type of ['beforeinput', 'input']) {
    editor.addEventListener(type, (event) => events.push([type, event.inputType, event.data]));
  }
  return { win, editor, events, text: win.__mirvelEditorText };
}

test('a span is located among the text nodes', () => {
  const { text } = openPage('');
  const cases = [
    // lengths of the text nodes, start, end -> [startIndex, startOffset, endIndex, endOffset]
    { lengths: [3, 9, 2], start: 4, end: 8, expect: [1, 1, 1, 5], why: 'inside one node' },
    { lengths: [3, 9, 2], start: 0, end: 7, expect: [0, 0, 1, 4], why: 'a word across bold and plain' },
    { lengths: [3, 9, 2], start: 3, end: 5, expect: [1, 0, 1, 2], why: 'starting on a boundary starts in the later node' },
    { lengths: [3, 9, 2], start: 0, end: 3, expect: [0, 0, 0, 3], why: 'ending on a boundary ends in the earlier node' },
    { lengths: [3, 9, 2], start: 12, end: 14, expect: [2, 0, 2, 2], why: 'the last characters' },
    { lengths: [3, 9, 2], start: 13, end: 16, expect: null, why: 'past the text' },
    { lengths: [5, 5], start: 0, end: 5, expect: [0, 0, 0, 5] },
    { lengths: [5, 5], start: 5, end: 8, expect: [1, 0, 1, 3], why: 'a word at a node end starts in the next node' },
    { lengths: [3, 4, 3], start: 1, end: 9, expect: [0, 1, 2, 2], why: 'a word across three nodes' },
    { lengths: [0, 4], start: 0, end: 2, expect: [1, 0, 1, 2], why: 'empty nodes are skipped' },
    { lengths: [5, 5], start: 5, end: 5, expect: [1, 0, 1, 0], why: 'an empty span never ends before it starts' },
    { lengths: [4], start: 2, end: 7, expect: null, why: 'past the end of the text' },
    { lengths: [], start: 0, end: 1, expect: null },
  ];
  for (const c of cases) {
    const got = text.locateSpan(c.lengths, c.start, c.end);
    assert.deepEqual(got && [got.startIndex, got.startOffset, got.endIndex, got.endOffset], c.expect, c.why);
  }
});

test('a range over the editor text spans bold and plain nodes', () => {
  const { text, editor } = openPage('fot<b>ball</b> kamp');
  const range = text.rangeOver(text.textNodesOf(editor), 0, 8);
  assert.equal(range.toString(), 'fotball ');
  assert.equal(text.rangeOver(text.textNodesOf(editor), 9, 40), null);
});

test('every insertion sends beforeinput and input of its type, with the text', () => {
  const cases = [
    // markup, [start, end] of the replaced span, text, input type -> editor text, non-empty text nodes after
    { html: 'Jeg skr', span: [4, 7], insert: 'skriver', type: 'insertReplacementText', expect: 'Jeg skriver', nodes: 1,
      why: 'an accepted word: the node keeps its text' },
    { html: 'fot<b>bal</b> kamp', span: [0, 11], insert: 'fotballkamp', type: 'insertReplacementText',
      expect: 'fotballkamp', nodes: 1, why: 'a fix across bold and plain' },
    { html: 'Gruse', span: [3, 3], insert: 'ß', type: 'insertText', expect: 'Grußse', nodes: 1, why: 'a character at the caret' },
  ];
  for (const c of cases) {
    const { text, editor, events, win } = openPage(c.html);
    const range = text.rangeOver(text.textNodesOf(editor), c.span[0], c.span[1]);
    assert.equal(text.insertText(editor, c.insert, { range, inputType: c.type }), true, c.why);
    assert.equal(editor.textContent, c.expect, c.why);
    assert.equal(text.textNodesOf(editor).filter((node) => node.data !== '').length, c.nodes, c.why);
    assert.deepEqual(events, [['beforeinput', c.type, c.insert], ['input', c.type, c.insert]], c.why);
    const caret = win.getSelection().getRangeAt(0);
    const before = win.document.createRange();
    before.setStart(editor, 0);
    before.setEnd(caret.startContainer, caret.startOffset);
    assert.equal(before.toString(), c.expect.slice(0, c.span[0] + c.insert.length), `${c.why}: caret after the text`);
  }
});

test('without a range the text goes in at the selection; a refused beforeinput writes nothing', () => {
  const page = openPage('abc');
  const caret = page.win.document.createRange();
  caret.setStart(page.editor.firstChild, 1);
  caret.collapse(true);
  page.win.getSelection().removeAllRanges();
  page.win.getSelection().addRange(caret);
  page.text.insertText(page.editor, 'é');
  assert.equal(page.editor.textContent, 'aébc');
  assert.deepEqual(page.events.map((e) => e[1]), ['insertText', 'insertText'], 'plain typing by default');

  const refused = openPage('abc');
  refused.editor.addEventListener('beforeinput', (event) => event.preventDefault());
  const range = refused.text.rangeOver(refused.text.textNodesOf(refused.editor), 0, 3);
  assert.equal(refused.text.insertText(refused.editor, 'xyz', { range, inputType: 'insertReplacementText' }), false);
  assert.equal(refused.editor.textContent, 'abc');
  assert.deepEqual(refused.events.map((e) => e[0]), ['beforeinput']);
});
