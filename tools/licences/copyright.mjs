// Reads a machine-readable Debian copyright file and finds what would stop the
// package from being shipped: a file under a licence that cannot be carried
// into the program (GPL-3.0-or-later), two licences in one stanza that cannot
// be combined, a licence without its text, a data file that only the
// catch-all stanza covers, or a pattern that no longer matches anything.
import fs from 'node:fs';
import path from 'node:path';

export const FORMAT_URL = 'https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/';

// Licences whose material may be combined with each other and carried into a
// work under GPL-3.0-or-later (names as in the copyright format, SPDX spellings
// beside them). Anything else fails: a name is added here only after reading
// the licence.
const COMBINABLE = new Set([
  'GPL-3+', 'GPL-3.0+', 'GPL-3.0-or-later',
  'GPL-2+', 'GPL-2.0+', 'GPL-2.0-or-later',
  'LGPL-2.1', 'LGPL-2.1+', 'LGPL-2.1-or-later', 'LGPL-3+', 'LGPL-3.0+', 'LGPL-3.0-or-later',
  'MPL-2.0', 'Apache-2.0',
  'Expat', 'MIT', 'BSD-2-clause', 'BSD-3-clause', 'ISC', 'Zlib',
  'CC-BY-4.0', 'CC-BY-SA-4.0', 'CC0-1.0', 'public-domain',
]);

// Licences often met in language data that must not go into the program,
// with the reason shown to whoever adds one.
const REFUSED = new Map([
  ['GPL-2', 'version 2 only: it cannot be combined with material under version 3'],
  ['GPL-2.0', 'version 2 only: it cannot be combined with material under version 3'],
  ['GPL-2.0-only', 'version 2 only: it cannot be combined with material under version 3'],
  ['GPL-3', 'version 3 only: the program could no longer be offered under later versions'],
  ['GPL-3.0-only', 'version 3 only: the program could no longer be offered under later versions'],
  ['CC-BY-SA-3.0', 'its share-alike terms are not compatible with the GPL'],
  ['CC-BY-SA-2.5', 'its share-alike terms are not compatible with the GPL'],
  ['CC-BY-NC-4.0', 'it forbids commercial use, which the GPL allows'],
  ['CC-BY-NC-SA-4.0', 'it forbids commercial use, which the GPL allows'],
  ['CC-BY-ND-4.0', 'it forbids adapted material'],
  ['GFDL-1.2+', 'a documentation licence with terms the GPL does not allow'],
]);

/** Paragraphs of a copyright file: [{ fields: { Name: value }, line }]. */
export function parseParagraphs(text) {
  const paragraphs = [];
  let current = null;
  let field = null;
  text.split('\n').forEach((raw, i) => {
    const line = raw.replace(/\s+$/, '');
    if (line === '') {
      current = null;
      field = null;
      return;
    }
    if (line.startsWith('#')) return;
    if (!current) {
      current = { fields: {}, line: i + 1 };
      paragraphs.push(current);
    }
    if (/^\s/.test(raw)) {
      if (field) current.fields[field] += '\n' + line.trim();
      return;
    }
    const m = /^([A-Za-z][A-Za-z0-9-]*):\s?(.*)$/.exec(line);
    if (!m) throw new Error(`line ${i + 1}: not a field: ${line}`);
    field = m[1];
    current.fields[field] = m[2];
  });
  return paragraphs;
}

/** The licence names of a License field's first line as a list of
 *  alternatives lists: "A and B or C" -> [[A], [B, C]]. */
export function licenceTerms(expression) {
  return expression.split(/,|\s+and\s+/).map((part) => part.trim()).filter(Boolean)
    .map((part) => part.split(/\s+or\s+/).map((name) => name.trim()));
}

function problemOfName(name) {
  if (COMBINABLE.has(name)) return null;
  const reason = REFUSED.get(name);
  if (reason) return `${name} cannot be shipped in a GPL-3.0-or-later program: ${reason}`;
  return `${name} is not a licence known to combine with GPL-3.0-or-later`;
}

// The same licences under their other spellings.
const ALIASES = new Map([
  ['GPL-3.0+', 'GPL-3+'], ['GPL-3.0-or-later', 'GPL-3+'], ['GPL-2.0+', 'GPL-2+'], ['GPL-2.0-or-later', 'GPL-2+'],
  ['GPL-2.0', 'GPL-2'], ['GPL-2.0-only', 'GPL-2'], ['GPL-3.0-only', 'GPL-3'], ['LGPL-2.1-or-later', 'LGPL-2.1+'],
  ['LGPL-3.0+', 'LGPL-3+'], ['LGPL-3.0-or-later', 'LGPL-3+'], ['MIT', 'Expat'],
]);
const canonical = (name) => ALIASES.get(name) || name;

// Pairs that cannot meet in one file, whatever the program's own licence.
const GPL_FAMILY = ['GPL-2', 'GPL-2+', 'GPL-3', 'GPL-3+', 'LGPL-2.1', 'LGPL-2.1+', 'LGPL-3+'];
const CONFLICTS = [
  ['GPL-2', ['GPL-3', 'GPL-3+', 'LGPL-3+', 'Apache-2.0', 'CC-BY-SA-4.0']],
  ['CC-BY-SA-3.0', GPL_FAMILY],
  ['CC-BY-SA-2.5', GPL_FAMILY],
];

function conflict(a, b) {
  return CONFLICTS.some(([one, others]) => (one === a && others.includes(b)) || (one === b && others.includes(a)));
}

/** Problems of one License expression: each licence that cannot go into the
 *  program, and each pair that cannot be combined in one file. */
export function expressionProblems(expression) {
  const problems = [];
  const chosen = [];
  for (const alternatives of licenceTerms(expression)) {
    const usable = alternatives.find((name) => !problemOfName(name));
    if (usable) {
      chosen.push(canonical(usable));
    } else {
      for (const name of alternatives) problems.push(problemOfName(name));
      if (alternatives.length === 1) chosen.push(canonical(alternatives[0]));
    }
  }
  for (let i = 0; i < chosen.length; i++) {
    for (let j = i + 1; j < chosen.length; j++) {
      if (conflict(chosen[i], chosen[j])) problems.push(`${chosen[i]} and ${chosen[j]} cannot be combined in one file`);
    }
  }
  return problems;
}

/** A copyright-format file pattern as a regular expression over paths
 *  relative to the source root ("*" also matches "/"). */
export function patternRegExp(pattern) {
  const body = pattern.replace(/[.+^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '.*').replace(/\?/g, '.');
  return new RegExp(`^${body}$`);
}

function listFiles(root, dir) {
  const out = [];
  const walk = (rel) => {
    for (const entry of fs.readdirSync(path.join(root, rel), { withFileTypes: true })) {
      const child = rel ? `${rel}/${entry.name}` : entry.name;
      if (entry.isDirectory()) walk(child);
      else out.push(child);
    }
  };
  if (fs.existsSync(path.join(root, dir))) walk(dir);
  return out;
}

function matchesSomething(root, pattern) {
  if (!/[*?]/.test(pattern)) return fs.existsSync(path.join(root, pattern));
  const fixed = pattern.slice(0, pattern.search(/[*?]/));
  const dir = fixed.slice(0, fixed.lastIndexOf('/') + 1).replace(/\/$/, '');
  const re = patternRegExp(pattern);
  return listFiles(root, dir).some((file) => re.test(file));
}

/** Everything wrong with `copyrightFile` for the tree at `root`, whose
 *  files under each of `dataDirs` must each be named by a stanza of their own. */
export function checkCopyright({ copyrightFile, root, dataDirs }) {
  const problems = [];
  const paragraphs = parseParagraphs(fs.readFileSync(copyrightFile, 'utf8'));
  const header = paragraphs[0];
  if (!header || !(header.fields.Format || '').startsWith(FORMAT_URL.replace(/\/$/, ''))) {
    problems.push(`the first paragraph must name the format: Format: ${FORMAT_URL}`);
  }
  const filesParagraphs = paragraphs.filter((p) => 'Files' in p.fields);
  const texts = new Set(paragraphs.filter((p) => !('Files' in p.fields) && p.fields.License && p.fields.License.includes('\n'))
    .map((p) => p.fields.License.split('\n')[0].trim()));

  for (const p of filesParagraphs) {
    const where = `stanza at line ${p.line} (Files: ${p.fields.Files.split(/\s+/).filter(Boolean).join(' ')})`;
    if (!(p.fields.Copyright || '').trim()) problems.push(`${where}: no Copyright`);
    const licence = p.fields.License || '';
    const expression = licence.split('\n')[0].trim();
    if (!expression) {
      problems.push(`${where}: no License`);
      continue;
    }
    for (const problem of expressionProblems(expression)) problems.push(`${where}: ${problem}`);
    const ownText = licence.includes('\n');
    for (const name of licenceTerms(expression).flat()) {
      if (!ownText && !texts.has(name)) problems.push(`${where}: no paragraph with the text of ${name}`);
    }
  }

  const stanzas = filesParagraphs.map((p) => ({
    paragraph: p,
    patterns: p.fields.Files.split(/\s+/).filter(Boolean),
  }));
  for (const { paragraph, patterns } of stanzas) {
    for (const pattern of patterns) {
      if (pattern === '*' || matchesSomething(root, pattern)) continue;
      problems.push(`stanza at line ${paragraph.line}: ${pattern} does not exist`);
    }
  }
  for (const dir of dataDirs) {
    for (const file of listFiles(root, dir)) {
      // The last stanza that matches a file is the one that applies to it.
      let governing = null;
      for (const stanza of stanzas) {
        if (stanza.patterns.some((pattern) => patternRegExp(pattern).test(file))) governing = stanza;
      }
      if (!governing || governing.patterns.includes('*')) {
        problems.push(`${file} is not named by a stanza of its own: list it with the sources it was made from`);
      }
    }
  }
  return problems;
}
