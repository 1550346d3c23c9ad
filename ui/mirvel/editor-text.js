// The editor's text as the tools see it: where a span of the text lies among
// the editor's text nodes, and the one way text is put into the editor. Every
// tool that writes there (a spelling fix, an accepted suggestion, a special
// character) goes through insertText, so the workspace gets the same events
// from each and logs and saves them like typing. Offsets count UTF-16 code
// units, as text nodes, ranges and selections do. Published as
// window.__mirvelEditorText.
(function () {
  'use strict';

  var win = window;

  function clamp(value, low, high) {
    return Math.max(low, Math.min(high, value));
  }

  // Where a span [start, end) lies among text pieces of the given lengths
  // laid end to end: piece index and offset inside it for both ends, or null.
  // A span starting exactly at a boundary between two pieces starts in the
  // later one; one ending on a boundary ends in the earlier one.
  function locateSpan(lengths, start, end) {
    var startIndex = -1;
    var endIndex = -1;
    var startOfPiece = 0;
    var startPieceStart = 0;
    var endPieceStart = 0;
    for (var i = 0; i < lengths.length; i++) {
      var pieceEnd = startOfPiece + lengths[i];
      if (startIndex === -1 && pieceEnd > start) { startIndex = i; startPieceStart = startOfPiece; }
      if (startIndex !== -1 && pieceEnd >= end) { endIndex = i; endPieceStart = startOfPiece; break; }
      startOfPiece = pieceEnd;
    }
    if (startIndex === -1 || endIndex === -1) return null;
    return {
      startIndex: startIndex,
      startOffset: clamp(start - startPieceStart, 0, lengths[startIndex]),
      endIndex: endIndex,
      endOffset: clamp(end - endPieceStart, 0, lengths[endIndex])
    };
  }

  // The text nodes under an element, in document order.
  function textNodesOf(element) {
    var nodes = [];
    var walker = element.ownerDocument.createTreeWalker(element, 4 /* NodeFilter.SHOW_TEXT */);
    for (var node = walker.nextNode(); node; node = walker.nextNode()) nodes.push(node);
    return nodes;
  }

  // A range over [start, end) of the text held by the given text nodes, or null.
  function rangeOver(nodes, start, end) {
    var place = locateSpan(nodes.map(function (node) { return node.data.length; }), start, end);
    if (!place) return null;
    var range = nodes[place.startIndex].ownerDocument.createRange();
    range.setStart(nodes[place.startIndex], place.startOffset);
    range.setEnd(nodes[place.endIndex], place.endOffset);
    return range;
  }

  // Without the editing command: write the text in place of the range (inside
  // one text node, that node keeps the text) and put the caret after it.
  function writeDirectly(range, text) {
    var doc = range.startContainer.ownerDocument;
    var node = range.startContainer;
    var start = range.startOffset;
    var caretOffset;
    if (node === range.endContainer && node.nodeType === 3) {
      var data = node.data;
      node.data = data.slice(0, start) + text + data.slice(range.endOffset);
      caretOffset = start + text.length;
    } else {
      range.deleteContents();
      node = doc.createTextNode(text);
      range.insertNode(node);
      caretOffset = text.length;
    }
    var caret = doc.createRange();
    caret.setStart(node, caretOffset);
    caret.collapse(true);
    var selection = win.getSelection();
    selection.removeAllRanges();
    selection.addRange(caret);
  }

  // Puts `text` into the editor in place of `range` (at the selection when
  // no range is given) as an input of the given type. A cancelable
  // beforeinput goes first, so the page's input guards see it as they see
  // typing; the editor's own insertText command then writes the text and
  // sends the input event. Where that command refuses, the text is written
  // directly and the same input event is sent by hand. Returns whether the
  // text went in.
  function insertText(editor, text, options) {
    var doc = editor.ownerDocument;
    var inputType = (options && options.inputType) || 'insertText';
    var selection = win.getSelection();
    var range = options && options.range;
    if (!range && selection.rangeCount > 0 && editor.contains(selection.getRangeAt(0).startContainer)) {
      range = selection.getRangeAt(0).cloneRange();
    }
    if (doc.activeElement !== editor && typeof editor.focus === 'function') editor.focus();
    if (range) {
      selection.removeAllRanges();
      selection.addRange(range);
    }
    var before = new win.InputEvent('beforeinput', { inputType: inputType, data: text, bubbles: true, cancelable: true });
    if (!editor.dispatchEvent(before)) return false;
    var inserted = false;
    try {
      inserted = doc.execCommand('insertText', false, text);
    } catch (err) {
      inserted = false;
    }
    if (inserted) return true;
    if (!range) return false;
    writeDirectly(range, text);
    editor.dispatchEvent(new win.InputEvent('input', { inputType: inputType, data: text, bubbles: true }));
    return true;
  }

  win.__mirvelEditorText = {
    locateSpan: locateSpan,
    textNodesOf: textNodesOf,
    rangeOver: rangeOver,
    insertText: insertText
  };
})();
