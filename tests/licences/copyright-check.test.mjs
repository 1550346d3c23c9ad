// The copyright check must refuse a package whose files carry licences that
// cannot be shipped together in the program, and pass the real one.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { checkCopyright, expressionProblems } from '../../tools/licences/copyright.mjs';

const here = (p) => fileURLToPath(new URL(p, import.meta.url));
const tree = here('fixtures/tree');
const check = (name) => checkCopyright({ copyrightFile: here(`fixtures/${name}`), root: tree, dataDirs: ['ui/mirvel/data'] });

test('a file whose sources all combine with GPL-3.0-or-later passes', () => {
  assert.deepEqual(check('good.copyright'), []);
});

const refused = [
  ['gpl2-only-with-gpl3.copyright', ['GPL-2 cannot be shipped', 'GPL-2 and GPL-3+ cannot be combined in one file']],
  ['cc-by-sa-3.copyright', ['CC-BY-SA-3.0 cannot be shipped', 'CC-BY-SA-3.0 and GPL-2+ cannot be combined in one file']],
  ['unknown-licence.copyright', ['Word-List-Terms is not a licence known to combine with GPL-3.0-or-later']],
  ['uncovered-data.copyright', ['ui/mirvel/data/words.json is not named by a stanza of its own']],
  ['missing-text.copyright', ['no paragraph with the text of MPL-2.0']],
  ['stale-pattern.copyright', ['ui/mirvel/data/old-words.json does not exist']],
];
for (const [fixture, expected] of refused) {
  test(`${fixture} is refused`, () => {
    const problems = check(fixture);
    for (const part of expected) {
      assert.ok(problems.some((p) => p.includes(part)), `no problem mentions "${part}": ${JSON.stringify(problems)}`);
    }
  });
}

test('licence expressions: "and" needs every licence, "or" one usable choice', () => {
  const cases = [
    ['GPL-2+ and CC-BY-SA-4.0 and MPL-2.0 and Apache-2.0', 0],
    ['GPL-2.0-or-later and CC0-1.0', 0],
    ['GPL-2 or GPL-3+', 0],
    ['GPL-2 and GPL-2+', 1],
    ['GPL-2 and Apache-2.0', 2],
    ['CC-BY-SA-3.0 or CC-BY-NC-4.0', 2],
    ['GPL-2+ with Font exception', 1],
  ];
  for (const [expression, count] of cases) {
    assert.equal(expressionProblems(expression).length, count, `${expression}: ${JSON.stringify(expressionProblems(expression))}`);
  }
});

test('the command exits 1 on an incompatible file and names the pair', () => {
  const bad = spawnSync(here('../../tools/licences/check-copyright'), [here('fixtures/gpl2-only-with-gpl3.copyright'), tree], { encoding: 'utf8' });
  assert.equal(bad.status, 1);
  assert.match(bad.stderr, /GPL-2 and GPL-3\+ cannot be combined/);
});
