// Marking a document's text by keys, for read-aloud (Alt+L reads what is
// marked): in the open document Shift with an arrow key marks a letter or a
// line more or less, Ctrl+Shift a word, Shift+Home/End to the line's ends;
// Ctrl with an arrow key left or right marks the next or previous word alone.
// Without a marking in the document the first one starts at the first text
// in view. The selection's own moves do the work, so the marking follows the
// text layer as a mouse drag would.

// The change a key press asks for, or null. Pure: reads only the event's keys.
//   { extend: true, direction, granularity }   the marking grows or shrinks
//   { word: direction }                        the next or previous word alone
export function markingStep(event) {
  if (event.altKey || event.metaKey) return null;
  const ctrl = event.ctrlKey;
  const sideways = { ArrowRight: 'forward', ArrowLeft: 'backward' }[event.key];
  const upDown = { ArrowDown: 'forward', ArrowUp: 'backward' }[event.key];
  const ends = { End: 'forward', Home: 'backward' }[event.key];
  if (event.shiftKey) {
    if (sideways) return { extend: true, direction: sideways, granularity: ctrl ? 'word' : 'character' };
    if (upDown && !ctrl) return { extend: true, direction: upDown, granularity: 'line' };
    if (ends && !ctrl) return { extend: true, direction: ends, granularity: 'lineboundary' };
    return null;
  }
  if (ctrl && sideways) return { word: sideways };
  return null;
}

// The first text node of the text layer that shows in the container's view.
function firstTextInView(container) {
  const top = container.getBoundingClientRect().top;
  for (const span of container.querySelectorAll('.textLayer span')) {
    const text = span.firstChild;
    if (!text || text.nodeType !== 3 || !text.data.trim()) continue;
    if (span.getBoundingClientRect().bottom > top) return text;
  }
  return null;
}

function markedInside(selection, container) {
  return selection.rangeCount > 0 && container.contains(selection.anchorNode) && container.contains(selection.focusNode);
}

// Marks the word after (or before) the marking, alone.
function markWord(selection, direction) {
  if (direction === 'forward') {
    selection.collapseToEnd();
    selection.modify('move', 'forward', 'word');
    selection.modify('move', 'backward', 'word');
  } else {
    selection.collapseToStart();
    selection.modify('move', 'backward', 'word');
  }
  selection.modify('extend', 'forward', 'word');
}

// container: the element that holds the document's pages (focusable).
export function installTextMarking(container, doc = document) {
  container.addEventListener('keydown', (event) => {
    const step = markingStep(event);
    if (!step) return;
    const selection = doc.getSelection();
    if (!markedInside(selection, container)) {
      const start = firstTextInView(container);
      if (!start) return;
      selection.collapse(start, 0);
      // the first word press marks the first word itself
      if (step.word === 'forward') {
        selection.modify('extend', 'forward', 'word');
        event.preventDefault();
        return;
      }
    }
    event.preventDefault();
    if (step.word) markWord(selection, step.word);
    else selection.modify('extend', step.direction, step.granularity);
  });
}
