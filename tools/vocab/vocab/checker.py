"""Validation of the vocabulary files and the coverage report."""
import glob
import gzip
import json
import math
import os
import re
import unicodedata

from .paths import DATA

LANGS = ["nb", "nn", "en", "de", "es", "fr"]
BANK_ORDER = ["verbbank", "nounbank", "adjectivebank", "articlesbank", "generalbank", "numbersbank",
              "phrasesbank", "pronounsbank", "languagesbank", "nationalitiesbank"]
BANKS = {"nb": {"verbbank", "nounbank", "adjectivebank", "generalbank", "languagesbank", "nationalitiesbank"},
         "en": {"verbbank", "nounbank", "adjectivebank", "generalbank"},
         "de": {"verbbank", "nounbank", "adjectivebank", "articlesbank", "generalbank", "numbersbank",
                "phrasesbank", "pronounsbank"}}
BANKS["nn"] = BANKS["nb"]
BANKS["es"] = BANKS["fr"] = BANKS["de"]
TYPES = {
    "verbbank": {"verb", "verbe", "regular", "irregular", "separable", "modal", "verbphrase", "reflexive"},
    "nounbank": {"noun"}, "adjectivebank": {"adj"}, "languagesbank": {"language"},
    "nationalitiesbank": {"nationality"},
    "generalbank": {"adv", "phrase", "pron", "prep", "num", "expr", "interj", "propn", "conj", "art", "interr",
                    "contr", "general", "land", "verb"},
    "articlesbank": {"art", "contr", "articulo", "article"}, "numbersbank": {"num", "ordinal"},
    "phrasesbank": {"phrase"}, "pronounsbank": {"pron", "possessiv pronomen"},
}
PERSONS = {"de": ["ich", "du", "er/sie/es", "wir", "ihr", "sie/Sie"],
           "es": ["yo", "tú", "él/ella", "nosotros", "vosotros", "ellos/ellas"],
           "fr": ["je", "tu", "il/elle", "nous", "vous", "ils/elles"]}
GROUPS = {"nb": {"presens"}, "nn": {"presens"}, "en": {"present", "past", "perfect"},
          "de": {"presens", "preteritum", "perfektum"}, "es": {"presens", "preteritum", "perfektum"},
          "fr": {"presens", "imparfait", "passe_compose"}}
NO_LABELS = {"infinitiv", "presens", "preteritum", "perfektum_partisipp", "imperativ"}
EN_LABELS = {"present": {"I", "you", "he/she", "we", "they"}, "past": {"simple"}, "perfect": {"participle"}}
DECL_LABELS = {"maskulin", "feminin", "noytrum", "flertall", "bestemt"}
TIME_RE = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
WORD_RE = re.compile(r"^[^\W\d_]+(?:['’-][^\W\d_]+)*$")
FREQ_KEY_RE = re.compile(r"^(?:[^\W\d_]+(?:-[^\W\d_]*)*|-)$")
TOTAL_RANGE = (3500, 4500)


class Problems:
    def __init__(self):
        self.items = []

    def add(self, where, msg):
        if len(self.items) < 2000:
            self.items.append(f"{where}: {msg}")


def load_json(name, problems):
    path = os.path.join(DATA, name)
    try:
        with open(path, "rb") as f:
            raw = f.read()
        text = raw.decode("utf-8")
    except (OSError, UnicodeDecodeError) as e:
        problems.add(name, f"cannot read: {e}")
        return None

    def no_duplicates(pairs):
        keys = [k for k, _ in pairs]
        if len(keys) != len(set(keys)):
            problems.add(name, f"duplicate member names: {sorted(k for k in set(keys) if keys.count(k) > 1)[:5]}")
        return dict(pairs)
    try:
        obj = json.loads(text, object_pairs_hook=no_duplicates)
    except json.JSONDecodeError as e:
        problems.add(name, f"not JSON: {e}")
        return None
    if not isinstance(obj, dict):
        problems.add(name, "top level is not an object")
        return None
    return obj


def is_str(v):
    return isinstance(v, str) and v != ""


def check_forms(lang, key, e, p):
    forms = e.get("forms")
    if lang == "en":
        if not isinstance(forms, dict) or not is_str(forms.get("singular")):
            p.add(key, "English noun without forms.singular")
            return
        if forms.get("plural") is None and forms.get("uncountable") is not True:
            p.add(key, "English noun with null plural but no uncountable flag")
        return
    if not isinstance(forms, dict) or set(forms) != {"ubestemt", "bestemt"}:
        p.add(key, "forms must hold ubestemt and bestemt")
        return
    for group in forms.values():
        if not isinstance(group, dict) or set(group) != {"entall", "flertall"}:
            p.add(key, "each forms group must hold entall and flertall")
            continue
        for v in group.values():
            if not (v is None and lang == "de") and not isinstance(v, str):
                p.add(key, f"form is not a string: {v!r}")
    if lang in ("nb", "nn") and forms["ubestemt"]["entall"] != e["word"]:
        p.add(key, "indefinite singular differs from the headword")


def check_cases(key, e, p):
    cases = e.get("cases")
    if cases is None:
        return
    if not isinstance(cases, dict) or not set(cases) <= {"nominativ", "akkusativ", "dativ", "genitiv"}:
        p.add(key, "bad cases")
        return
    for c in cases.values():
        forms = c.get("forms") if isinstance(c, dict) else None
        if not isinstance(forms, dict) or not set(forms) <= {"singular", "plural"}:
            p.add(key, "case without forms")
            continue
        for v in forms.values():
            if v is not None and not (isinstance(v, dict) and set(v) == {"indefinite", "definite"}):
                p.add(key, "case form must hold indefinite and definite")


def check_conjugations(lang, key, e, p):
    conj = e.get("conjugations")
    if not isinstance(conj, dict) or not conj:
        p.add(key, "verb without conjugations")
        return
    if not set(conj) <= GROUPS[lang]:
        p.add(key, f"unknown tense groups {sorted(set(conj) - GROUPS[lang])}")
    for group, rec in conj.items():
        if not isinstance(rec, dict) or not isinstance(rec.get("former"), dict):
            p.add(key, f"tense record {group} without former")
            continue
        former = rec["former"]
        if not all(isinstance(v, str) and v for v in former.values()):
            p.add(key, f"{group}: a form is not a non-empty string")
        for extra in ("participle", "present_participle"):
            if extra in rec and not is_str(rec[extra]):
                p.add(key, f"{group}.{extra} is not a string")
        if lang in ("nb", "nn"):
            if not set(former) <= NO_LABELS:
                p.add(key, f"unknown labels {sorted(set(former) - NO_LABELS)}")
            if not str(former.get("infinitiv", "")).startswith("å "):
                p.add(key, "infinitiv must start with the marker å")
        elif lang == "en":
            if not set(former) <= EN_LABELS[group]:
                p.add(key, f"{group}: unknown labels {sorted(set(former) - EN_LABELS[group])}")
        elif not set(former) <= set(PERSONS[lang]):
            p.add(key, f"{group}: unknown labels {sorted(set(former) - set(PERSONS[lang]))}")


def check_adjective(lang, key, e, p):
    comp = e.get("comparison")
    if not isinstance(comp, dict):
        p.add(key, "adjective without comparison")
        return
    names = ("comparative", "superlative") if lang == "en" else ("komparativ", "superlativ")
    for n in names:
        v = comp.get(n)
        if not (is_str(v) or (isinstance(v, dict) and is_str(v.get("form")) and lang in ("es", "fr"))):
            p.add(key, f"comparison.{n} missing or malformed")
    if lang in ("nb", "nn"):
        pos = e.get("declension", {}).get("positiv")
        if not isinstance(pos, dict) or set(pos) != DECL_LABELS or not all(is_str(v) for v in pos.values()):
            p.add(key, "declension.positiv must give the five labels")


def check_entry(lang, bank, key, e, p):
    where = f"{lang}.{bank}.{key}"
    if not isinstance(e, dict):
        p.add(where, "entry is not an object")
        return
    if not is_str(e.get("word")):
        p.add(where, "entry without word")
        return
    if "_" not in key:
        p.add(where, "identifier is not word_tag")
    if e.get("type") not in TYPES[bank]:
        p.add(where, f"type {e.get('type')!r} not allowed in {bank}")
    if "frequency" in e and not (isinstance(e["frequency"], int) and not isinstance(e["frequency"], bool)
                                 and e["frequency"] >= 1):
        p.add(where, "frequency is not a positive integer")
    if "translation" in e and not isinstance(e["translation"], str):
        p.add(where, "translation is not a string")
    typos = e.get("typos", [])
    if not isinstance(typos, list) or len(typos) > 6 or not all(is_str(t) for t in typos):
        p.add(where, "typos must be up to 6 strings")
    elif any(t.lower() == e["word"].lower() for t in typos):
        p.add(where, "a typo equals the headword")
    acc = e.get("acceptedForms", [])
    if not isinstance(acc, list) or not all(is_str(a) for a in acc):
        p.add(where, "acceptedForms must be strings")
    if bank == "nounbank":
        if lang != "en" and e.get("genus") not in (("m", "f", "n", "pl") if lang == "de" else ("m", "f", "n")):
            p.add(where, f"bad genus {e.get('genus')!r}")
        if "plural" in e and not is_str(e["plural"]):
            p.add(where, "plural is not a string")
        check_forms(lang, where, e, p)
        if lang == "de":
            check_cases(where, e, p)
    elif bank == "verbbank":
        check_conjugations(lang, where, e, p)
    elif bank == "adjectivebank":
        check_adjective(lang, where, e, p)
    elif bank == "nationalitiesbank":
        for f in ("plural", "definite", "plural_definite", "translation"):
            if not is_str(e.get(f)):
                p.add(where, f"nationality without {f}")
        if e.get("genus") not in ("m", "f", "n"):
            p.add(where, "nationality without genus")
    elif bank == "languagesbank" and not is_str(e.get("translation")):
        p.add(where, "language without English gloss")


def check_dictionary(lang, p):
    name = f"{lang}.json"
    d = load_json(name, p)
    if d is None:
        return None
    meta = d.get("_metadata")
    if not isinstance(meta, dict):
        p.add(name, "no _metadata")
    else:
        if meta.get("language") != lang:
            p.add(name, "_metadata.language differs from the file name")
        for f in ("languageName", "source", "apiBase"):
            if not is_str(meta.get(f)):
                p.add(name, f"_metadata.{f} missing")
        if not TIME_RE.match(str(meta.get("generatedAt", ""))):
            p.add(name, "_metadata.generatedAt is not RFC 3339 UTC with milliseconds")
    banks = {k: v for k, v in d.items() if k != "_metadata"}
    if set(banks) - BANKS[lang]:
        p.add(name, f"unexpected banks {sorted(set(banks) - BANKS[lang])}")
    if BANKS[lang] - set(banks):
        p.add(name, f"missing banks {sorted(BANKS[lang] - set(banks))}")
    total = 0
    for bank, entries in banks.items():
        if not isinstance(entries, dict):
            p.add(name, f"{bank} is not an object")
            continue
        for key, e in entries.items():
            check_entry(lang, bank, key, e, p)
        total += len(entries)
    if isinstance(meta, dict) and meta.get("totalWords") != total:
        p.add(name, f"_metadata.totalWords {meta.get('totalWords')} but {total} entries")
    if not TOTAL_RANGE[0] <= total <= TOTAL_RANGE[1]:
        p.add(name, f"{total} entries, outside {TOTAL_RANGE}")
    return d


def check_freq(lang, p, name=None, size=(10000, 15000)):
    name = name or f"freq-{lang}.json"
    d = load_json(name, p)
    if d is None:
        return None
    if not size[0] <= len(d) <= size[1]:
        p.add(name, f"{len(d)} forms, outside {size[0]:,}-{size[1]:,}")
    for k, v in d.items():
        if k != k.lower() or not FREQ_KEY_RE.match(k):
            p.add(name, f"bad key {k!r}")
        if not isinstance(v, (int, float)) or isinstance(v, bool) or not 0.01 <= v <= 7.6 or round(v, 2) != v:
            p.add(name, f"bad value for {k!r}: {v!r}")
    return d


def check_bigrams(lang, p):
    name = f"bigrams-{lang}.json"
    d = load_json(name, p)
    if d is None:
        return None
    meta = d.get("_metadata")
    if not isinstance(meta, dict) or meta.get("language") != lang or not is_str(meta.get("description")):
        p.add(name, "_metadata must hold language and description")
    keys = {k: v for k, v in d.items() if k != "_metadata"}
    pairs = sum(len(v) for v in keys.values() if isinstance(v, dict))
    low, high = ((1500, 3000) if lang in ("nb", "nn") else (50, 100000))
    if not low <= len(keys) <= high:
        p.add(name, f"{len(keys)} keys, outside {low}-{high}")
    if lang in ("nb", "nn") and not 10000 <= pairs <= 20000:
        p.add(name, f"{pairs} pairs, outside 10,000-20,000")
    for k, nexts in keys.items():
        parts = k.split(" ")
        if not 1 <= len(parts) <= 2 or not all(parts):
            p.add(name, f"bad key {k!r}")
        if not isinstance(nexts, dict):
            p.add(name, f"{k!r} does not map to an object")
            continue
        for w, weight in nexts.items():
            if not w or " " in w:
                p.add(name, f"{k!r}: next word {w!r} is not one word")
            if weight not in (1, 2, 3) or isinstance(weight, bool):
                p.add(name, f"{k!r} -> {w!r}: weight {weight!r} not 1, 2 or 3")
    return d


def check_lexicon(lang, p):
    name = f"lexicon-{lang}.txt"
    path = os.path.join(DATA, name)
    try:
        with open(path, "rb") as f:
            raw = f.read()
        text = raw.decode("utf-8")
    except (OSError, UnicodeDecodeError) as e:
        p.add(name, f"cannot read: {e}")
        return None
    if not text.endswith("\n") or text.endswith("\n\n"):
        p.add(name, "must end with exactly one newline")
    if text.startswith("\ufeff"):
        p.add(name, "has a byte-order mark")
    if unicodedata.normalize("NFC", text) != text:
        p.add(name, "not NFC")
    words = text[:-1].split("\n")
    if len(words) < 100000:
        p.add(name, f"only {len(words)} forms")
    prev = None
    for w in words:
        if not WORD_RE.match(w) or w != w.lower():
            p.add(name, f"bad form {w!r}")
        k = w.encode("utf-16-be")
        if prev is not None and k <= prev:
            p.add(name, f"not sorted in UTF-16 order or not unique at {w!r}")
        prev = k
    return set(words)


# ---------------------------------------------------------------- indexes

def word_list(raw):
    """The loader's word list as (word, type, bank, baseWord, genus, display)."""
    out = []
    for bank in BANK_ORDER:
        for e in (raw.get(bank) or {}).values():
            if not isinstance(e, dict) or not isinstance(e.get("word"), str):
                continue
            w = e["word"]
            genus = e.get("genus") if bank == "nounbank" else None
            out.append((w.lower(), "base", bank, None, genus, w))
            if e.get("translation"):
                out.append((e["translation"].lower(), "translation", None, None, None, e["translation"]))
            for t in e.get("typos", []):
                out.append((t.lower(), "typo", bank, w, None, w))
            for a in e.get("acceptedForms", []):
                out.append((a.lower(), "accepted", bank, w, None, a))
            if bank == "verbbank":
                for rec in (e.get("conjugations") or {}).values():
                    for f in (rec.get("former") or {}).values():
                        out.append((f.lower(), "conjugation", None, w, None, f))
                    for f in (rec.get("participle"), rec.get("present_participle")):
                        if f:
                            out.append((f.lower(), "conjugation", None, w, None, f))
            if bank == "nounbank":
                for c in (e.get("cases") or {}).values():
                    for num in (c.get("forms") or {}).values():
                        for f in (num or {}).values():
                            if f:
                                out.append((f.lower(), "case", None, w, genus, f))
                for group in (e.get("forms") or {}).values():
                    if isinstance(group, dict):
                        for f in group.values():
                            if f and f.lower() != w.lower():
                                out.append((f.lower(), "nounform", None, w, genus, f))
                if e.get("plural"):
                    out.append((e["plural"].lower(), "plural", None, w, genus, e["plural"]))
            if bank == "nationalitiesbank":
                for f in ("plural", "definite", "plural_definite"):
                    if e.get(f):
                        out.append((e[f].lower(), "nationalityform", None, w, None, e[f]))
            if bank == "adjectivebank":
                c = e.get("comparison") or {}
                for n in (("komparativ", "comparative"), ("superlativ", "superlative")):
                    v = c.get(n[0], c.get(n[1]))
                    v = v.get("form") if isinstance(v, dict) else v
                    if v:
                        out.append((v.lower(), n[1], None, w, None, v))
                pos = (e.get("declension") or {}).get("positiv") or {}
                for label in DECL_LABELS:
                    v = pos.get(label)
                    if isinstance(v, str) and v and v.lower() != w.lower():
                        out.append((v.lower(), "adjform", None, w, None, v))
    return out


def indexes(raw):
    wl = word_list(raw)
    valid, typo, genus, infinitive, compounds = {}, {}, {}, {}, set()
    for word, typ, bank, base, g, display in wl:
        if typ != "typo":
            valid.setdefault(word, None)
            if word.startswith("å "):
                valid.setdefault(word[2:], None)
        else:
            typo[word] = display
        if (bank == "nounbank" or typ in ("nounform", "plural")) and g and word not in genus:
            genus[word] = g
        if bank == "nounbank" and typ != "typo":
            compounds.add(word)
        if typ == "conjugation":
            inf = re.sub(r"^å\s+", "", base, flags=re.I).strip()
            if inf and inf != word:
                infinitive[word] = inf
    return {"wordList": wl, "validWords": valid, "typoFix": typo, "nounGenus": genus,
            "verbInfinitive": infinitive, "compoundNouns": compounds}


def facts_nb(raw, bigrams, lexicon, p):
    """The Bokmål behaviour the spelling and prediction rules rely on."""
    ix = indexes(raw)
    g = ix["nounGenus"]
    checks = [
        ("hus is neuter (so «en hus» is wrong, «et hus» right)", g.get("hus") == "n"),
        ("bok is feminine (so «en bok» and «ei bok» are right)", g.get("bok") == "f"),
        ("spiser -> spise", ix["verbInfinitive"].get("spiser") == "spise"),
        ("gikk -> gå", ix["verbInfinitive"].get("gikk") == "gå"),
        ("fotballkamp is a compound noun", "fotballkamp" in ix["compoundNouns"]),
        ("advare has the misspelling adare", ix["typoFix"].get("adare") == "advare"),
        ("kommer has the misspelling komer", ix["typoFix"].get("komer", "").lower() == "kommer"),
        ("likr is not a word", "likr" not in ix["validWords"] and (lexicon is None or "likr" not in lexicon)),
        ("liker, like, likt, lik are words", all(w in ix["validWords"] for w in ("liker", "like", "likt", "lik"))),
        ("ha det -> bra", (bigrams or {}).get("ha det", {}).get("bra", 0) > 0),
        ("God -> dag, morgen", all((bigrams or {}).get("God", {}).get(w, 0) > 0 for w in ("dag", "morgen"))),
    ]
    for label, ok in checks:
        if not ok:
            p.add("nb facts", label)
    return checks


def facts_nn(bigrams, p):
    """Nynorsk word pairs of school writing whose words the mostly Bokmål
    frequency list lacks, so only the own Nynorsk text can give them."""
    pairs = (("ein", "gong"), ("nokre", "gonger"), ("noko", "anna"), ("å", "vere"))
    checks = [(f"{a} -> {b}", (bigrams or {}).get(a, {}).get(b, 0) > 0) for a, b in pairs]
    for label, ok in checks:
        if not ok:
            p.add("nn facts", label)
    return checks


def typo_validity(lang, raw, lexicon, p):
    if lexicon is None:
        return
    bad = []
    for bank, entries in raw.items():
        if bank == "_metadata":
            continue
        for e in entries.values():
            for t in e.get("typos", []):
                if t.lower() in lexicon:
                    bad.append(t)
    if bad:
        p.add(f"{lang}.json", f"{len(bad)} misspellings are valid words: {bad[:8]}")


# ---------------------------------------------------------------- report

def gloss_validity(lang, raw, nb_lexicon, p):
    """Every word of a Bokmål gloss is a Bokmål form: the generator keeps only
    such glosses, and the curated tables, which it takes as they stand, must
    hold to the same."""
    if nb_lexicon is None:
        return
    for bank, entries in raw.items():
        if bank == "_metadata" or not isinstance(entries, dict):
            continue
        for key, e in entries.items():
            gloss = e.get("translation") if isinstance(e, dict) else None
            if not isinstance(gloss, str):
                continue
            unknown = [w for w in re.split(r"[\s,/()]+", gloss.lower()) if w and w not in nb_lexicon]
            if unknown:
                p.add(f"{lang}.json {bank}/{key}", f"gloss {gloss!r}: {', '.join(unknown)} not a Bokmål form")


def levenshtein(a, b):
    """Edit distance counting a swap of neighbouring letters as one edit."""
    d = [[0] * (len(b) + 1) for _ in range(len(a) + 1)]
    for i in range(len(a) + 1):
        d[i][0] = i
    for j in range(len(b) + 1):
        d[0][j] = j
    for i in range(1, len(a) + 1):
        for j in range(1, len(b) + 1):
            d[i][j] = min(d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1]))
            if i > 1 and j > 1 and a[i - 1] == b[j - 2] and a[i - 2] == b[j - 1]:
                d[i][j] = min(d[i][j], d[i - 2][j - 2] + 1)
    return d[-1][-1]


def shared(a, b):
    n = 0
    while n < min(len(a), len(b)) and a[n] == b[n]:
        n += 1
    return n


def suggestions(word, ix, freq):
    """The fuzzy typo rule's ranking of neighbours, for the report."""
    k = 1 if len(word) <= 6 else 2
    scored = []
    for i, c in enumerate(ix["validWords"]):
        if abs(len(c) - len(word)) > k or not c or c[0] != word[0] or c == word:
            continue
        d = levenshtein(word, c)
        if d > k:
            continue
        swap = len(c) == len(word) and any(
            word[:j] + word[j + 1] + word[j] + word[j + 2:] == c for j in range(len(word) - 1))
        score = 15 * shared(word, c) + 10 * shared(word[::-1], c[::-1]) - 100 * d
        score += (-50 if len(c) < len(word) else 0) + (40 if swap else 0)
        score += 10 * freq.get(c, 0) if isinstance(freq.get(c), (int, float)) else 0
        scored.append((-score, i, c))
    return [c for _, _, c in sorted(scored)[:8]]


TOKEN_RE = re.compile(r"[^\W\d_]+(?:['’-][^\W\d_]+)*")


def html_paragraphs(paths):
    import html
    out = []
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as f:
            t = f.read()
        t = re.sub(r"(?s)<(script|style|pre|code|tt|kbd)[^>]*>.*?</\1>", " ", t)
        for para in re.findall(r"(?s)<p[^>]*>(.*?)</p>", t):
            out.append(html.unescape(re.sub(r"<[^>]+>", " ", para)))
    return "\n".join(out)


def prose_nb():
    """Real Bokmål prose the generator does not read: the legacy Debian Edu
    user manuals (Audacity, Rosegarden, ITIL)."""
    return html_paragraphs(sorted(glob.glob("/usr/share/doc/debian-edu-doc-legacy-nb-no/*.html")))


def prose_nn():
    """Real Nynorsk prose: the GIMP user manual."""
    return html_paragraphs(sorted(glob.glob("/usr/share/gimp/2.0/help/nn/**/*.html", recursive=True)))


ENGLISH_MARKERS = set("the and of to is for if with this that be are not or by from will an on as it you your can".split())


def norwegian_sentences(text):
    """Sentences of at least four words without English function words
    (manuals quote English menu texts and untranslated passages)."""
    out = []
    for s in re.split(r"(?<=[.!?:])\s+|\n", text):
        toks = [x.lower() for x in TOKEN_RE.findall(s)]
        if len(toks) >= 4 and sum(1 for x in toks if x in ENGLISH_MARKERS) < 1:
            out.append(s)
    return "\n".join(out)


def english_words():
    words = set()
    path = "/usr/share/hunspell/en_US.dic"
    if os.path.exists(path):
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                w = line.split("/")[0].strip().lower()
                if w.isalpha():
                    words.add(w)
    return words


def tokens(text):
    out = []
    for sentence in re.split(r"[.!?:\n]\s", text):
        toks = TOKEN_RE.findall(sentence)
        for i, t in enumerate(toks):
            # Capitalised words inside a sentence are names; acronyms too.
            if i > 0 and t[:1].isupper() or (len(t) > 1 and t.isupper()):
                continue
            out.append(t.lower())
    return out


def compound_known(word, known, depth=0, memo=None):
    memo = {} if memo is None else memo
    if word in memo:
        return memo[word]
    ok = False
    if depth > 0 and word in known:
        ok = True
    elif depth < 3:
        for i in range(3, len(word) - 2):
            head, tail = word[:i], word[i:]
            heads = [head]
            if head[-1] in "se" and len(head) > 3:
                heads.append(head[:-1])
            if any(h in known for h in heads) and compound_known(tail, known, depth + 1, memo):
                ok = True
                break
    memo[word] = ok
    return ok


def coverage(text, lexicon, skip=frozenset()):
    toks = [t for t in tokens(text) if t not in skip or t in lexicon]
    if not toks:
        return None
    lex_hits = sum(1 for t in toks if t in lexicon)
    memo = {}
    known = sum(1 for t in toks if t in lexicon or "-" in t and all(x in lexicon for x in t.split("-"))
                or compound_known(t, lexicon, 0, memo))
    unknown = sorted({t for t in toks if t not in lexicon and not compound_known(t, lexicon, 0, memo)})
    return len(toks), lex_hits / len(toks), known / len(toks), unknown


def report_language(lang, raw):
    ix = indexes(raw)
    banks = {k: len(v) for k, v in raw.items() if k != "_metadata"}
    entries = [e for k, v in raw.items() if k != "_metadata" for e in v.values()]
    nouns = list(raw.get("nounbank", {}).values())
    main = [e for b in ("verbbank", "nounbank", "adjectivebank", "generalbank") for e in raw.get(b, {}).values()]
    print(f"== {lang}")
    print("  entries per bank: " + ", ".join(f"{b} {n}" for b, n in banks.items()) + f"; total {len(entries)}")
    print(f"  word list after indexing: {len(ix['wordList'])} entries, {len(ix['validWords'])} valid words, "
          f"{len(ix['typoFix'])} misspellings, {len(ix['nounGenus'])} genus entries, "
          f"{len(ix['compoundNouns'])} compound candidates, {len(ix['verbInfinitive'])} verb forms")
    if lang != "en":
        with_genus = sum(1 for e in nouns if e.get("genus"))
        print(f"  nouns with gender: {with_genus}/{len(nouns)} ({100 * with_genus / max(1, len(nouns)):.1f} %)")
    with_freq = sum(1 for e in entries if isinstance(e.get("frequency"), int))
    print(f"  entries with frequency: {with_freq}/{len(entries)}")
    typos = sum(len(e.get("typos", [])) for e in entries)
    print(f"  misspellings: {typos} in {sum(1 for e in entries if e.get('typos'))} entries")
    if lang != "nb":
        glossed = sum(1 for e in main if e.get("translation"))
        print(f"  Bokmål gloss: {glossed}/{len(main)} entries of the main banks ({100 * glossed / max(1, len(main)):.1f} %)")
    else:
        glossed = sum(1 for b in ("languagesbank", "nationalitiesbank") for e in raw.get(b, {}).values()
                      if e.get("translation"))
        print(f"  English gloss in languages and nationalities: {glossed}")


def main(report=False):
    p = Problems()
    dicts, lexicons, bigrams = {}, {}, {}
    for lang in LANGS:
        dicts[lang] = check_dictionary(lang, p)
        bigrams[lang] = check_bigrams(lang, p)
        path = os.path.join(DATA, f"grammarfeatures-{lang}.json")
        if not os.path.exists(path):
            p.add(f"grammarfeatures-{lang}.json", "missing")
        else:
            load_json(f"grammarfeatures-{lang}.json", p)
    # the ranking frequencies: only where they differ from freq-<lang>.json
    check_freq("nn", p, "freq-rank-nn.json", (1000, 15000))
    check_freq("nb", p, "freq-rank-nb.json", (1000, 15000))
    for lang in ("nb", "nn"):
        check_freq(lang, p)
        lexicons[lang] = check_lexicon(lang, p)
        if dicts[lang]:
            typo_validity(lang, dicts[lang], lexicons[lang], p)
    for lang in ("en", "de", "es", "fr"):
        if dicts[lang]:
            gloss_validity(lang, dicts[lang], lexicons["nb"], p)
    if dicts["nb"]:
        for label, ok in facts_nb(dicts["nb"], bigrams["nb"], lexicons.get("nb"), p):
            print(f"  {'ok  ' if ok else 'FAIL'} {label}")
    for label, ok in facts_nn(bigrams["nn"], p):
        print(f"  {'ok  ' if ok else 'FAIL'} {label}")
    if not os.path.exists(os.path.join(DATA, "SOURCES.md")):
        p.add("SOURCES.md", "missing")
    if report and dicts["nb"]:
        freq = load_json("freq-nb.json", p) or {}
        ix = indexes(dicts["nb"])
        for w in ("likr", "skirver", "berde"):
            print(f"  fuzzy suggestions for {w}: {', '.join(suggestions(w, ix, freq))}")
    if report:
        for lang in LANGS:
            if dicts[lang]:
                report_language(lang, dicts[lang])
            if bigrams[lang]:
                b = {k: v for k, v in bigrams[lang].items() if k != "_metadata"}
                print(f"  bigrams: {len(b)} keys, {sum(len(v) for v in b.values())} pairs")
        for lang, loader in (("nb", prose_nb), ("nn", prose_nn)):
            if not lexicons.get(lang):
                continue
            try:
                text = loader()
            except OSError as e:
                print(f"  {lang} prose sample unavailable: {e}")
                continue
            text = norwegian_sentences(text)
            english = english_words()
            for label, skip in (("all tokens", frozenset()), ("without English words", english)):
                res = coverage(text, lexicons[lang], skip)
                if res:
                    n, lex_share, share, unknown = res
                    print(f"== {lang} prose, {label}: {n} word tokens; lexicon alone {100 * lex_share:.2f} %, "
                          f"lexicon or compounds {100 * share:.2f} %")
            print(f"  some unknown: {' '.join(unknown[:60])}")
    for item in p.items:
        print("FAIL " + item)
    print(f"vocabulary check: {'failed' if p.items else 'passed'} ({len(p.items)} problems)")
    return 1 if p.items else 0
