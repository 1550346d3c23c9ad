// Small pure rules of the workspace: name check, file limits, file names,
// counts, the recovery payload text. No document access here.

export const STARTUP_CAP = 10; // files allowed before the session starts
export const HARD_CAP = 12;    // files allowed in all (11th and 12th need permission)

export const MIN_NAME_LENGTH = 3;

// Special characters of each writing language, in button order.
export const CHAR_SETS = {
  nb: [],
  nn: [],
  en: [],
  de: ['ä', 'ö', 'ü', 'ß', 'Ä', 'Ö', 'Ü'],
  fr: ['é', 'è', 'ê', 'ë', 'à', 'â', 'ç', 'ù', 'û', 'ô', 'î', 'ï', 'É', 'È', 'Ç'],
  es: ['á', 'é', 'í', 'ó', 'ú', 'ü', 'ñ', '¡', '¿', 'Á', 'É', 'Í', 'Ó', 'Ú', 'Ñ'],
};

export const BASE_LANGUAGES = [
  ['nb', 'Norsk (bokmål)'],
  ['nn', 'Norsk (nynorsk)'],
  ['en', 'English'],
];
export const FOREIGN_LANGUAGES = { de: 'Deutsch', fr: 'Français', es: 'Español' };

export function isNorwegian(lang) {
  return lang === 'nb' || lang === 'nn';
}

// 'missing', 'too-short' or null, for the name field's raw value.
export function nameProblem(raw) {
  const name = String(raw).trim();
  if (name === '') return 'missing';
  if (name.length < MIN_NAME_LENGTH) return 'too-short';
  return null;
}

// What happens to one more file when `count` files are listed:
// 'ok', 'hard-cap' (refused), 'startup-cap' (refused) or 'ask' (teacher's permission).
export function fileLimitCheck(count, sessionStarted) {
  if (count >= HARD_CAP) return 'hard-cap';
  if (!sessionStarted && count >= STARTUP_CAP) return 'startup-cap';
  if (sessionStarted && count >= STARTUP_CAP) return 'ask';
  return 'ok';
}

export function fileNameFromPath(path) {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return path.slice(cut + 1);
}

export function isWordFile(name) {
  const lower = name.toLowerCase();
  return lower.endsWith('.docx') || lower.endsWith('.doc');
}

// The resource name of a converted Word file.
export function pdfNameFor(wordName) {
  let name = wordName.replace(/\.(docx|doc|DOCX|DOC)$/, '.pdf');
  if (!name.endsWith('.pdf')) name += '.pdf';
  return name;
}

// A name no listed resource has: "oppgave.pdf" beside another "oppgave.pdf" becomes
// "oppgave (2).pdf", so every listed file is stored as a file of its own.
export function freeName(name, taken) {
  const used = new Set(taken);
  if (!used.has(name)) return name;
  const dot = name.lastIndexOf('.');
  const [stem, ext] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ''];
  for (let n = 2; ; n++) {
    const candidate = `${stem} (${n})${ext}`;
    if (!used.has(candidate)) return candidate;
  }
}

// White space in the Unicode sense, as String.prototype.trim and \s know it.
function isWhiteSpace(code) {
  if (code <= 0x20) return code === 0x20 || (code >= 0x09 && code <= 0x0d);
  if (code < 0xa0) return false;
  return code === 0xa0 || code === 0x1680 || (code >= 0x2000 && code <= 0x200a) || code === 0x2028 ||
    code === 0x2029 || code === 0x202f || code === 0x205f || code === 0x3000 || code === 0xfeff;
}

// Pieces between runs of white space; one pass, no strings made (it runs on
// every input of texts of many thousand characters).
export function countWords(text) {
  let words = 0;
  let inWord = false;
  for (let i = 0; i < text.length; i++) {
    const space = isWhiteSpace(text.charCodeAt(i));
    if (!space && !inWord) words++;
    inWord = !space;
  }
  return words;
}

export function countChars(text) {
  return text.length;
}

// The payload's name: the trimmed field, or "Anonym" when that leaves nothing.
export function payloadName(raw) {
  const name = String(raw ?? '').trim();
  return name === '' ? 'Anonym' : name;
}

// The recovery payload as JSON text, members in their fixed order. `logJson`
// is the edit log's JSON text, spliced in without parsing it again.
export function payloadText({ name, htmlContent, logJson, timestamp, language, pdfNames }) {
  return '{"name":' + JSON.stringify(name) +
    ',"htmlContent":' + JSON.stringify(htmlContent) +
    ',"diffLog":' + logJson +
    ',"timestamp":' + JSON.stringify(timestamp) +
    ',"language":' + JSON.stringify(language) +
    ',"pdfNames":' + JSON.stringify(pdfNames) + '}';
}

// UTC time, ISO 8601 with milliseconds and Z: always 24 characters.
export function saveTimestamp(date) {
  return date.toISOString();
}

// The time of a save in the restore question: Norwegian 24-hour time whatever the
// platform's locale ("17:04:01", never "5:04:01 PM").
export function timeOfDay(timestamp) {
  const date = new Date(timestamp);
  if (Number.isNaN(date.getTime())) return String(timestamp);
  return date.toLocaleTimeString('nb-NO', { hour: '2-digit', minute: '2-digit', second: '2-digit', hourCycle: 'h23' });
}

// The delivery error as shown after "Feil ved lagring: ".
export function errorAsJson(error) {
  if (error instanceof Error) return JSON.stringify(error.message);
  const text = JSON.stringify(error);
  return text === undefined ? String(error) : text;
}

// The message of a file that could not be added.
export function addFailedMessage(name, error) {
  const detail = error && typeof error === 'object' && 'message' in error ? error.message : error;
  return 'Kunne ikke legge til "' + name + '".\nFeil: ' + detail;
}
