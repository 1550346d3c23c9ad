"""English, German, Spanish and French dictionaries.

Headwords are chosen by corpus counts (onboard-data unigram models), their
forms come from Apertium analysers (en, es, fr) or the german-*-dict npm
packages (de), and their Bokmål glosses from curated function-word tables
and FreeDict dictionaries, through Swedish or English where no direct
dictionary exists.
"""
import functools
import json
import math
import os
import re
import zipfile
from collections import defaultdict

from . import bilingual, freedict, fst
from .apertium import Lexicon
from .common import is_word, now_iso, read_table, share_counts, transliterate, write_json
from .paths import APERTIUM, CACHE, DATA, NPM, TABLES

NAMES = {"en": "Engelsk", "de": "Tysk", "es": "Spansk", "fr": "Fransk"}
ONBOARD = {"en": "en_US", "de": "de_DE", "es": "es_ES", "fr": "fr_FR"}
ACOR = {"en": "en-US", "de": "de", "es": "es", "fr": "fr"}
SIZES = {"verb": 760, "noun": 2150, "adj": 520, "general": 700}
BANK_OF = {"verb": "verbbank", "noun": "nounbank", "adj": "adjectivebank"}


# ---------------------------------------------------------------- sources

def onboard_counts(lang):
    counts = {}
    with open(f"/usr/share/onboard/models/{ONBOARD[lang]}.lm", encoding="utf-8", errors="replace") as f:
        inside = False
        for line in f:
            line = line.strip()
            if line == "\\1-grams:":
                inside = True
                continue
            if inside:
                if not line or line.startswith("\\"):
                    break
                parts = line.split(" ", 1)
                if len(parts) == 2 and parts[0].isdigit() and is_word(parts[1]):
                    counts[parts[1]] = counts.get(parts[1], 0) + int(parts[0])
    return counts


def autocorrect_pairs(lang):
    """wrong -> right word pairs from LibreOffice's autocorrect list."""
    path = f"/usr/lib/libreoffice/share/autocorr/acor_{ACOR[lang]}.dat"
    if not os.path.exists(path):
        return {}
    with zipfile.ZipFile(path) as z:
        xml = z.read("DocumentList.xml").decode("utf-8")
    out = {}
    for wrong, right in re.findall(r'block-list:abbreviated-name="([^"]+)"\s+block-list:name="([^"]+)"', xml):
        if is_word(wrong) and is_word(right) and wrong.lower() != right.lower():
            out[wrong] = right
    return out


def cspell_pairs():
    path = os.path.join(NPM, "@cspell", "dict-en-common-misspellings", "dict-en.yaml")
    out = {}
    if not os.path.exists(path):
        return out
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^\s*([A-Za-z']+):\s*(.+)$", line)
            if m:
                right = m.group(2).split(",")[0].strip().strip("'\"")
                if is_word(right):
                    out[m.group(1)] = right
    return out


def apertium_lexicon(lang):
    # Pairs whose copyright files put every part under GPL-2-or-later or
    # GPL-3-or-later (eng-spa and fr-es are GPL-2 only).
    files = {"en": ("apertium-eng-cat/eng-cat.automorf.bin", "eng-cat-morf", "apertium-eng-cat/cat-eng.autogen.bin", "eng-cat-gen"),
             "es": ("apertium-spa-arg/spa-arg.automorf.bin", "spa-arg-morf", "apertium-spa-arg/arg-spa.autogen.bin", "spa-arg-gen"),
             "fr": ("apertium-oci-fra/fra-oci.automorf.bin", "fra-oci-morf", "apertium-oci-fra/oci-fra.autogen.bin", "fra-oci-gen")}[lang]
    return Lexicon.cached(os.path.join(CACHE, files[1] + ".pickle"), lambda: (
        fst.dump(os.path.join(APERTIUM, files[0]), files[1], whole_words=True),
        fst.dump(os.path.join(APERTIUM, files[2]), files[3], analyser=False, whole_words=True)))


# ---------------------------------------------------------------- glosses

class Glosser:
    """Bokmål glosses for foreign lemmas, checked against the Bokmål lexicon.

    English words reach Bokmål through Swedish or Danish: FreeDict's
    English–Swedish and English–Danish dictionaries (both directions) give
    the Scandinavian word, the bilingual maps of the Apertium Swedish–Norwegian
    and Danish–Norwegian pairs its Bokmål lemma."""

    def __init__(self, nob_forms, en_counts):
        self.nob = nob_forms
        self.en_counts = en_counts
        self.dicts = {}
        self.maps = {}
        # Keyed in lower case, as words are looked up (March, the month, as march).
        self.overrides = {(r[0].lower(), r[1]): r[2] for r in read_table("en-gloss.tsv")}

    def d(self, name):
        if name not in self.dicts:
            self.dicts[name] = freedict.load(name)
        return self.dicts[name]

    def inverted(self, name):
        key = "~" + name
        if key not in self.dicts:
            self.dicts[key] = inverted(name)
        return self.dicts[key]

    def to_nob(self, lang):
        if lang not in self.maps:
            pair = {"swe": "apertium-swe-nor/swe-nob.autobil.bin", "dan": "apertium-dan-nor/dan-nob.autobil.bin"}[lang]
            self.maps[lang] = bilingual.lemma_map(pair, f"{lang}-nob")
        return self.maps[lang]

    def bokmaal(self, text):
        text = re.sub(r"\s+", " ", text.strip())
        if not text or len(text) > 30 or text != text.lower() and not text[:1].isupper():
            return None
        text = text.lower() if text[1:] == text[1:].lower() else text
        words = text.split(" ")
        if len(words) > 3 or not all(w.lower() in self.nob for w in words):
            return None
        return text.lower()

    def first_valid(self, cands, limit=2):
        out = []
        for c in cands:
            g = self.bokmaal(c)
            if g and g not in out:
                out.append(g)
            if len(out) >= limit:
                break
        return ", ".join(out) if out else None

    def scandinavian(self, word, pos, lang):
        """Words of `lang` (swe, dan) for an English word: those both
        dictionaries agree on (from English, and into English read
        backwards), then the others."""
        there = freedict.lookup(self.d(f"eng-{lang}"), word, pos)
        back = self.inverted(f"{lang}-eng").get(word.lower(), [])
        both = [w for w in there if w in back]
        rest = [w for w in dict.fromkeys(there + back) if w not in both]
        return both, rest

    def from_en(self, word, pos=None):
        fix = self.overrides.get((word.lower(), pos)) or self.overrides.get((word.lower(), "*"))
        if fix:
            return fix
        # Bokmål lemmas of the first few Swedish and Danish words; those
        # reached through an agreed word first, then the most common (the
        # maps and dictionaries list senses in no order of preference:
        # bord before bordduk for table, venn before venninne for friend).
        found = {}
        for lang in ("swe", "dan"):
            both, rest = self.scandinavian(word, pos, lang)
            for agreed, words in ((True, both[:3]), (False, rest[:3])):
                for w in words:
                    if " " in w:
                        continue
                    for t in bilingual.lookup(self.to_nob(lang), w, pos):
                        found[t] = found.get(t, False) or agreed
        ranked = sorted(found, key=lambda t: (not found[t], -self.nob_frequency.get(t, 0)))
        valid = [g for g in dict.fromkeys(self.bokmaal(t) for t in ranked) if g]
        # A second gloss only when it is an everyday word (not sekel beside århundre).
        return ", ".join(valid[:1] + [g for g in valid[1:2] if g in self.nob_frequency]) or None

    @functools.cached_property
    def nob_frequency(self):
        with open(os.path.join(DATA, "freq-nb.json"), encoding="utf-8") as f:
            return json.load(f)

    def via_english(self, english, pos=None):
        # Prefer the English words the dictionary repeats and that are common.
        ranked = sorted(dict.fromkeys(english),
                        key=lambda e: (-english.count(e), english.index(e) if english.index(e) < 3 else 3,
                                       -math.log10(self.en_counts.get(e, 0) + 1)))
        for e in ranked[:5]:
            if " " in e:
                continue
            g = self.from_en(e, pos)
            if g:
                return g
        return None

    def english(self, lang, word, pos=None):
        """English words for a German, French or Spanish word: the dictionary
        into English, the one from English read backwards, and for Spanish
        and French the Apertium maps through Catalan."""
        out = freedict.lookup(self.d(f"{lang}-eng"), word, pos) + self.inverted(f"eng-{lang}").get(word.lower(), [])
        if lang in ("spa", "fra"):
            for cat in bilingual.lookup(self.bil(f"apertium-{lang}-cat/{lang}-cat.autobil.bin", f"{lang}-cat"), word, pos)[:3]:
                out += bilingual.lookup(self.bil("apertium-eng-cat/cat-eng.autobil.bin", "cat-eng"), cat, pos)
        return out

    def bil(self, pair_file, name):
        if name not in self.maps:
            self.maps[name] = bilingual.lemma_map(pair_file, name)
        return self.maps[name]


# ---------------------------------------------------------------- selection

def lemma_credits(counts, readings):
    """Counts per (lemma, bank) with ambiguous forms split by expectation
    maximisation; `readings(form)` gives [(lemma, bank)] or None for a
    closed-class form."""
    obs = []
    for form, count in counts.items():
        r = readings(form)
        if r:
            obs.append((count, sorted(set(r))))
    return share_counts(obs)


def scaled(counts):
    """Raw counts scaled so that the most frequent lemma gets about 64,000."""
    top = max(counts.values()) if counts else 1
    factor = max(1.0, top / 64000)
    return lambda c: max(1, round(c / factor))


def rule_typos(word, valid, limit=3):
    """A few generic misspellings: a doubled letter made single, two
    neighbouring letters swapped, a letter dropped."""
    w = word
    out = []
    for i in range(1, len(w)):
        if w[i] == w[i - 1]:
            out.append(w[:i] + w[i + 1:])
    for i in range(1, len(w) - 1):
        if w[i] != w[i + 1]:
            out.append(w[:i] + w[i + 1] + w[i] + w[i + 2:])
    for i in range(2, len(w)):
        out.append(w[:i] + w[i + 1:])
    res = []
    for c in out:
        if c != w and c.lower() not in valid and c not in res and len(c) >= 3:
            res.append(c)
        if len(res) >= limit:
            break
    return res if len(w) >= 5 else []


def finish(e, word, real_typos, valid, alts=()):
    typos = list(dict.fromkeys(real_typos.get(word.lower(), []) + rule_typos(word, valid)))[:6]
    if typos:
        e["typos"] = typos
    acc = [a for a in alts if a != word]
    t = transliterate(word)
    if t != word:
        acc.append(t)
    acc = list(dict.fromkeys(acc))
    if acc:
        e["acceptedForms"] = acc
    return e


def metadata(lang, banks, source, note):
    return {"language": lang, "languageName": NAMES[lang], "generatedAt": now_iso(),
            "source": source, "apiBase": "https://packages.debian.org/bookworm/",
            "totalWords": sum(len(v) for v in banks.values()), "frequencyNote": note}


def closed_banks(lang, banks, counts, freq_of, real_typos, valid):
    for row in read_table(f"{lang}-closed.tsv"):
        word, typ, bank, gloss = row[:4]
        bank_name = {"general": "generalbank", "articles": "articlesbank", "numbers": "numbersbank",
                     "phrases": "phrasesbank", "pronouns": "pronounsbank"}[bank]
        key = f"{word}_{typ}"
        e = {"word": word, "type": typ, "translation": gloss,
             "frequency": freq_of(counts.get(word, counts.get(word.lower(), 1)))}
        banks.setdefault(bank_name, {})[key] = finish(e, word, real_typos, valid)


def real_typo_map(lang):
    pairs = autocorrect_pairs(lang)
    if lang == "en":
        pairs.update(cspell_pairs())
    out = defaultdict(list)
    for wrong, right in pairs.items():
        out[right.lower()].append(wrong)
    return out


def order_banks(banks, names):
    return {n: banks[n] for n in names if banks.get(n)}


# ---------------------------------------------------------------- Apertium languages

VERB_POS = {"vblex", "vbser", "vbhaver", "vbmod", "vaux"}
CLOSED_POS = {"pr", "prn", "det", "cnjcoo", "cnjsub", "cnjadv", "ij", "num", "preadv", "predet", "rel", "adv"}


def apertium_readings(lex):
    def readings(form):
        rs = lex.analyses.get(form, [])
        if any(t[0] in CLOSED_POS and t[0] != "adv" for _, t in rs):
            return None
        out = []
        for lemma, tags in rs:
            if not is_word(lemma) or "pron" in tags and tags[0] in VERB_POS:
                continue
            if tags[0] == "n" and "acr" not in tags:
                out.append((lemma, "noun"))
            elif tags[0] in VERB_POS:
                out.append((lemma, "verb"))
            elif tags[0] == "adj" and "pp" not in tags:
                out.append((lemma, "adj"))
        return out
    return readings


def verb_pos(lex, lemma):
    for p in ("vbser", "vbhaver", "vbmod", "vaux", "vblex"):
        if (lemma, p) in lex.paradigms:
            return p
    return None


def g(lex, lemma, pos, *tags):
    return lex.get(lemma, pos, *tags, forbid=("gen", "cmp", "pron", "+"))


def en_verb(lex, lemma):
    p = verb_pos(lex, lemma)
    if not p:
        return None
    inf = g(lex, lemma, p, "inf") or lemma
    pres = g(lex, lemma, p, "pres") or inf
    # Older English analysers tag the person forms <pri>, newer ones <pres>.
    p1 = g(lex, lemma, p, "pri", "p1", "sg") or g(lex, lemma, p, "pres", "p1", "sg") or pres
    p3 = g(lex, lemma, p, "pri", "p3", "sg") or g(lex, lemma, p, "pres", "p3", "sg") or pres
    past = g(lex, lemma, p, "past") or ""
    pp = g(lex, lemma, p, "pp") or past
    ger = g(lex, lemma, p, "ger") or ""
    if lemma == "be":
        past = "was"
    conj = {"present": {"former": {"I": p1, "you": pres, "he/she": p3, "we": pres, "they": pres}}}
    if past:
        conj["past"] = {"former": {"simple": past}}
    perfect = {"former": {"participle": pp}} if pp else {"former": {}}
    if pp:
        perfect["participle"] = pp
    if ger:
        perfect["present_participle"] = ger
    conj["perfect"] = perfect
    return {"word": lemma, "type": "verb", "conjugations": conj}


def en_noun(lex, lemma):
    sg = g(lex, lemma, "n", "sg")
    if sg is None:
        return None
    pl = g(lex, lemma, "n", "pl")
    e = {"word": lemma, "type": "noun"}
    if pl:
        e["plural"] = pl
        e["forms"] = {"singular": lemma, "plural": pl}
    else:
        e["forms"] = {"singular": lemma, "plural": None, "uncountable": True}
    return e


def en_adj(lex, lemma):
    comp = g(lex, lemma, "adj", "comp")
    sup = g(lex, lemma, "adj", "sup")
    return {"word": lemma, "type": "adj", "comparison": {
        "positive": lemma, "comparative": comp or f"more {lemma}", "superlative": sup or f"most {lemma}"}}


PERSONS = {"es": ["yo", "tú", "él/ella", "nosotros", "vosotros", "ellos/ellas"],
           "fr": ["je", "tu", "il/elle", "nous", "vous", "ils/elles"]}
PERSON_TAGS = [("p1", "sg"), ("p2", "sg"), ("p3", "sg"), ("p1", "pl"), ("p2", "pl"), ("p3", "pl")]
ES_HABER = ["he", "has", "ha", "hemos", "habéis", "han"]
FR_AVOIR = ["ai", "as", "a", "avons", "avez", "ont"]
FR_ETRE = ["suis", "es", "est", "sommes", "êtes", "sont"]


def romance_tense(lex, lemma, p, tense, lang):
    out = {}
    for label, (pers, num) in zip(PERSONS[lang], PERSON_TAGS):
        f = g(lex, lemma, p, tense, pers, num)
        if f:
            out[label] = f
    return out


def es_verb(lex, lemma):
    p = verb_pos(lex, lemma)
    if not p:
        return None
    pp = g(lex, lemma, p, "pp", "m", "sg") or g(lex, lemma, p, "pp")
    pres = romance_tense(lex, lemma, p, "pri", "es")
    pret = romance_tense(lex, lemma, p, "ifi", "es")
    conj = {"presens": {"former": pres}, "preteritum": {"former": pret}}
    if pp:
        conj["perfektum"] = {"former": {lab: f"{aux} {pp}" for lab, aux in zip(PERSONS["es"], ES_HABER)},
                             "participle": pp, "auxiliary": "haber"}
    return {"word": lemma, "type": "verb", "conjugations": conj}


def fr_verb(lex, lemma, etre):
    p = verb_pos(lex, lemma)
    if not p:
        return None
    pp = g(lex, lemma, p, "pp", "m", "sg") or g(lex, lemma, p, "pp")
    conj = {"presens": {"former": romance_tense(lex, lemma, p, "pri", "fr")},
            "imparfait": {"former": romance_tense(lex, lemma, p, "pii", "fr")}}
    if pp:
        aux = "être" if lemma in etre else "avoir"
        forms = FR_ETRE if aux == "être" else FR_AVOIR
        # With "être" the participle agrees with a plural subject (nous sommes allés).
        agree = [pp, pp, pp, pp + "s", pp + "s", pp + "s"] if aux == "être" else [pp] * 6
        conj["passe_compose"] = {"former": {lab: f"{a} {p}" for lab, a, p in zip(PERSONS["fr"], forms, agree)},
                                 "participle": pp, "auxiliary": aux}
    return {"word": lemma, "type": "verbe", "conjugations": conj}


def romance_article(lang, genus, number, definite, word):
    if lang == "es":
        if definite:
            return {"m": "el", "f": "la"}[genus] if number == "sg" else {"m": "los", "f": "las"}[genus]
        return {"m": "un", "f": "una"}[genus] if number == "sg" else {"m": "unos", "f": "unas"}[genus]
    vowel = word[:1].lower() in "aeiouyéèêâh"
    if definite:
        if number == "pl":
            return "les"
        return "l'" if vowel else {"m": "le", "f": "la"}[genus]
    return {"m": "un", "f": "une"}[genus] if number == "sg" else "des"


def join_article(art, word):
    return art + word if art.endswith("'") else f"{art} {word}"


def romance_noun(lex, lemma, lang):
    genus = None
    for gg in ("m", "f", "mf"):
        if lex.find(lemma, "n", gg, forbid=("gen", "cmp", "acr")):
            genus = gg
            break
    if not genus:
        return None
    sg = g(lex, lemma, "n", genus, "sg") or g(lex, lemma, "n", genus, "sp") or lemma
    if sg != lemma:
        return None
    pl = g(lex, lemma, "n", genus, "pl") or g(lex, lemma, "n", genus, "sp") or lemma
    gn = "m" if genus == "mf" else genus
    e = {"word": lemma, "type": "noun", "genus": gn}
    e["plural"] = join_article(romance_article(lang, gn, "pl", False, pl), pl)
    e["forms"] = {
        "ubestemt": {"entall": join_article(romance_article(lang, gn, "sg", False, sg), sg),
                     "flertall": e["plural"]},
        "bestemt": {"entall": join_article(romance_article(lang, gn, "sg", True, sg), sg),
                    "flertall": join_article(romance_article(lang, gn, "pl", True, pl), pl)},
    }
    return e


IRREGULAR = {"es": {"bueno": ("mejor", "el mejor"), "malo": ("peor", "el peor"),
                    "grande": ("mayor", "el mayor"), "pequeño": ("menor", "el menor")},
             "fr": {"bon": ("meilleur", "le meilleur"), "mauvais": ("pire", "le pire")}}


def romance_adj(lex, lemma, lang):
    if not lex.find(lemma, "adj", forbid=("gen", "cmp", "pp")):
        return None
    more, the = ("más", "el") if lang == "es" else ("plus", "le")
    irr = IRREGULAR[lang].get(lemma)
    if irr:
        comp = {"form": irr[0], "irregular": True}
        sup = {"form": irr[1], "irregular": True}
    else:
        comp, sup = f"{more} {lemma}", f"{the} {more} {lemma}"
    return {"word": lemma, "type": "adj", "comparison": {"positiv": lemma, "komparativ": comp, "superlativ": sup}}


@functools.lru_cache(maxsize=None)
def overrides(lang):
    path = os.path.join(TABLES, f"{lang}-gloss.tsv")
    if lang == "en" or not os.path.exists(path):
        return {}
    return {(r[0], r[1]): r[2] for r in read_table(f"{lang}-gloss.tsv")}


def headwords(credits, bank, size, gloss_fn, exclude, fixes=None):
    fixes = fixes or {}
    plain = gloss_fn
    gloss_fn = lambda lemma, b: fixes.get((lemma, b)) or plain(lemma, b)
    items = sorted(((k[0], v) for k, v in credits.items() if k[1] == bank), key=lambda kv: (-kv[1], kv[0]))
    out = []
    for lemma, v in items:
        if len(out) >= size:
            break
        if lemma in exclude or len(lemma) < 2:
            continue
        gl = gloss_fn(lemma, bank)
        if gl:
            out.append((lemma, v, gl))
    return out


def build_apertium_language(lang, glosser, source):
    lex = apertium_lexicon(lang)
    counts = onboard_counts(lang)
    counts = {w: c for w, c in counts.items() if w in lex.analyses}
    credits = lemma_credits(counts, apertium_readings(lex))
    freq_of = scaled(credits)
    valid = lex.lower_forms()
    real_typos = real_typo_map(lang)
    banks = {}
    closed_banks(lang, banks, counts, freq_of, real_typos, valid)
    closed = {e["word"] for b in banks.values() for e in b.values()}
    pos_code = {"noun": "n", "verb": "v", "adj": "adj"}
    etre = {r[0] for r in read_table("fr-etre.tsv")} if lang == "fr" else set()
    if lang in ("es", "fr"):
        code = {"es": "spa", "fr": "fra"}[lang]

        def gloss(lemma, bank):
            return glosser.via_english(glosser.english(code, lemma, pos_code[bank]), pos_code[bank])
    else:
        def gloss(lemma, bank):
            return glosser.from_en(lemma, pos_code[bank])
    makers = {"en": {"verb": en_verb, "noun": en_noun, "adj": en_adj},
              "es": {"verb": es_verb, "noun": lambda l, w: romance_noun(l, w, "es"), "adj": lambda l, w: romance_adj(l, w, "es")},
              "fr": {"verb": lambda l, w: fr_verb(l, w, etre), "noun": lambda l, w: romance_noun(l, w, "fr"),
                     "adj": lambda l, w: romance_adj(l, w, "fr")}}[lang]
    for bank in ("verb", "noun", "adj"):
        name = BANK_OF[bank]
        banks.setdefault(name, {})
        for lemma, v, gl in headwords(credits, bank, SIZES[bank], gloss, closed, overrides(lang)):
            e = makers[bank](lex, lemma)
            if not e:
                continue
            e["translation"] = gl
            e["frequency"] = freq_of(v)
            key = f"{lemma}_{bank}"
            banks[name][key] = finish(e, lemma, real_typos, valid)
    add_adverbs(lang, lex, counts, freq_of, banks, closed, glosser, gloss, real_typos, valid)
    names = ["verbbank", "nounbank", "adjectivebank", "articlesbank", "generalbank", "numbersbank",
             "phrasesbank", "pronounsbank"]
    if lang == "en":
        for b in ("articlesbank", "numbersbank", "phrasesbank", "pronounsbank"):
            banks.pop(b, None)
    banks = order_banks(banks, names)
    note = "frequency: onboard-data unigram count of the word's forms, scaled so that the top word gets 64,000"
    return {"_metadata": metadata(lang, banks, source, note), **banks}, counts


def add_adverbs(lang, lex, counts, freq_of, banks, closed, glosser, gloss, real_typos, valid):
    """Fill the general bank with the most frequent glossable adverbs."""
    have = len(banks.get("generalbank", {}))
    ranked = sorted(counts.items(), key=lambda kv: -kv[1])
    for form, c in ranked:
        if have >= SIZES["general"]:
            break
        if form in closed or not form.islower():
            continue
        if not any(t[0] == "adv" and l == form for l, t in lex.analyses.get(form, [])):
            continue
        gl = overrides(lang).get((form, "adv")) or gloss_adverb(lang, form, glosser)
        if not gl:
            continue
        key = f"{form}_adv"
        if key in banks["generalbank"]:
            continue
        e = {"word": form, "type": "adv", "translation": gl, "frequency": freq_of(c)}
        banks["generalbank"][key] = finish(e, form, real_typos, valid)
        have += 1


def gloss_adverb(lang, word, glosser):
    if lang == "en":
        return glosser.from_en(word, "adv")
    code = {"fr": "fra", "es": "spa", "de": "deu"}[lang]
    return glosser.via_english(glosser.english(code, word, "adv"), "adv")


def inverted(name):
    """A dictionary read backwards: target word -> source headwords."""
    out = defaultdict(list)
    for head, entries in freedict.load(name).items():
        for _, trans in entries:
            for t in trans:
                out[t.lower()].append(head)
    return out
