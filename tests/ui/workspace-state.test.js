// The workspace state's lifecycle: saving is off while the recovery check
// runs and for good after a delivery; resources leave the list only before
// the session starts.
import test from 'node:test';
import assert from 'node:assert/strict';
import { WorkspaceState } from '../../ui/workspace-state.js';

test('saving is on only between the end of the recovery check and a delivery', () => {
  const cases = [
    ['checking', [], false],
    ['normal', ['endRecoveryCheck'], true],
    ['normal, session running', ['endRecoveryCheck', 'startSession'], true],
    ['delivered', ['endRecoveryCheck', 'startSession', 'markDelivered'], false],
  ];
  for (const [what, steps, canSave] of cases) {
    const state = new WorkspaceState();
    for (const step of steps) state[step]();
    assert.equal(state.canSave(), canSave, what);
  }
});

test('resources keep their order; removal works before the session only; the list stays one list', () => {
  const state = new WorkspaceState();
  const list = state.selectedPdfs;
  for (const name of ['a.pdf', 'b.pdf', 'c.pdf']) state.addResource({ name, url: 'blob:' + name });
  state.removeResource(1);
  assert.deepEqual(state.resourceNames(), ['a.pdf', 'c.pdf']);
  state.startSession();
  state.removeResource(0);
  assert.deepEqual(state.resourceNames(), ['a.pdf', 'c.pdf'], 'no removal once the session runs');
  state.clearResources();
  assert.deepEqual(state.resourceNames(), []);
  assert.equal(state.selectedPdfs, list, 'the viewer keeps reading the same list');
});
