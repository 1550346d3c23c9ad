"""Bigram files: previous word(s) -> next word -> weight 1..3.

Bokmål pairs come from real text (Debian Edu manual and the everyday text
in tools/vocab/corpus/ written for this program), from grammar
templates over the dictionary (article + noun of its gender, pronoun +
present tense, modal + infinitive, "har" + participle, "å" + infinitive,
preposition + definite noun) and from a curated table of fixed expressions.
Nynorsk pairs are the Bokmål ones carried over entry by entry, the pairs of
the everyday Nynorsk text in tools/vocab/corpus/ and the same templates; the other languages take pairs from the dasher training texts.
"""
import gzip
import html
import json
import os
import re
from collections import Counter, defaultdict

from .common import read_table, write_json
from .paths import DATA

TOKEN_RE = re.compile(r"[^\W\d_]+(?:-[^\W\d_]+)*")
DASHER = {"en": "training_english_GB.txt", "de": "training_german_DE.txt",
          "es": "training_spanish_ES.txt", "fr": "training_french_FR.txt"}
DESCRIPTION = {"nb": "Common Bokmål word pairs (A1-B2) for prediction boosting",
               "nn": "Common Nynorsk word pairs (A1-B2) for prediction boosting",
               "en": "Common English word pairs for prediction boosting",
               "de": "Common German word pairs for prediction boosting",
               "es": "Common Spanish word pairs for prediction boosting",
               "fr": "Common French word pairs for prediction boosting"}
CORPUS_NB = "/usr/share/doc/debian-edu-doc-nb-no/debian-edu-bookworm-manual.html"
# Everyday Bokmål written for this program (school texts, letters, dialogue).
OWN_CORPUS_DIR = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "corpus")
OWN_CORPUS_WEIGHT = 1000
MAX_NORWEGIAN_KEYS = 2900
# Below the size the vocabulary check allows, with room for the curated pairs.
MAX_NORWEGIAN_PAIRS = 19500


def own_corpus(lang):
    """The text of tools/vocab/corpus/*-<lang>.txt, without the header
    paragraph that states its origin."""
    texts = []
    for name in sorted(os.listdir(OWN_CORPUS_DIR)) if os.path.isdir(OWN_CORPUS_DIR) else []:
        if name.endswith(f"-{lang}.txt"):
            with open(os.path.join(OWN_CORPUS_DIR, name), encoding="utf-8") as f:
                texts.append(f.read().split("\n\n", 1)[-1])
    return "\n".join(texts)


def html_text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        t = f.read()
    t = re.sub(r"(?s)<(script|style|pre|code)[^>]*>.*?</\1>", " ", t)
    t = re.sub(r"<[^>]+>", " ", t)
    return html.unescape(t)


def sentences(text):
    for s in re.split(r"[.!?:;()\[\]\n\"«»]+", text):
        toks = TOKEN_RE.findall(s)
        if len(toks) >= 2:
            yield toks


def corpus_pairs(text, vocab, min_count=2):
    c = Counter()
    for toks in sentences(text):
        low = [t.lower() for t in toks]
        for a, b in zip(low, low[1:]):
            if a in vocab and b in vocab:
                c[(a, b)] += 1
    return {k: v for k, v in c.items() if v >= min_count}


def entries(data, bank):
    return list(data.get(bank, {}).values())


def templates(data, lang):
    """(key, next, score) triples from the grammar templates."""
    out = []
    nouns = sorted(entries(data, "nounbank"), key=lambda e: -e.get("frequency", 0))[:400]
    verbs = sorted(entries(data, "verbbank"), key=lambda e: -e.get("frequency", 0))[:300]
    art = {"nb": {"m": ["en"], "f": ["ei", "en"], "n": ["et"]},
           "nn": {"m": ["ein"], "f": ["ei"], "n": ["eit"]}}[lang]
    for e in nouns:
        f = e.get("frequency", 1)
        for a in art.get(e.get("genus"), []):
            out.append((a, e["word"], f))
        d = e.get("forms", {}).get("bestemt", {}).get("entall")
        for p in ("i", "på", "til", "fra" if lang == "nb" else "frå", "med", "om", "etter", "under", "over", "ved", "mot"):
            if d:
                out.append((p, d, f / 4))
    pronouns = {"nb": ["jeg", "du", "han", "hun", "vi", "dere", "de", "man", "det", "den"],
                "nn": ["eg", "du", "han", "ho", "vi", "me", "de", "dei", "ein", "det", "den"]}[lang]
    modals = {"nb": ["kan", "vil", "skal", "må", "bør", "kunne", "ville", "skulle", "måtte", "burde"],
              "nn": ["kan", "vil", "skal", "må", "bør", "kunne", "ville", "skulle", "måtte", "burde"]}[lang]
    perfect = {"nb": ["har", "hadde"], "nn": ["har", "hadde"]}[lang]
    for e in verbs:
        f = e.get("frequency", 1)
        former = e.get("conjugations", {}).get("presens", {}).get("former", {})
        inf = former.get("infinitiv", "")[2:]
        for p in pronouns:
            if former.get("presens"):
                out.append((p, former["presens"], f))
            if former.get("preteritum"):
                out.append((p, former["preteritum"], f / 2))
        for m in modals:
            if inf and " " not in inf:
                out.append((m, inf, f))
        for h in perfect:
            if former.get("perfektum_partisipp"):
                out.append((h, former["perfektum_partisipp"], f))
        if inf and " " not in inf:
            out.append(("å", inf, f))
        if former.get("presens"):
            for p in ("ikke" if lang == "nb" else "ikkje",):
                out.append((former["presens"], p, f / 3))
    return out


def weigh(pairs, per_key):
    """{key: {next: score}} -> {key: {next: 1..3}}, keeping the best per key."""
    out = {}
    for key, nexts in pairs.items():
        ranked = sorted(nexts.items(), key=lambda kv: -kv[1])[:per_key]
        if not ranked:
            continue
        n = len(ranked)
        out[key] = {w: (3 if i < max(1, n // 5) else 2 if i < max(2, n // 2) else 1) for i, (w, _) in enumerate(ranked)}
    return out


def add(pairs, key, nxt, score):
    pairs.setdefault(key, {})
    pairs[key][nxt] = pairs[key].get(nxt, 0) + score


def merge_curated(result, lang):
    for key, nxt, w in read_table(f"bigrams-{lang}.tsv"):
        result.setdefault(key, {})[nxt] = max(int(w), result.get(key, {}).get(nxt, 0))


def load(lang):
    with open(os.path.join(DATA, f"{lang}.json"), encoding="utf-8") as f:
        return json.load(f)


def school_vocab(data):
    from .norsk import entry_forms
    v = set()
    for bank, es in data.items():
        if bank == "_metadata":
            continue
        for e in es.values():
            for f in entry_forms(e):
                v.add(f.lower())
    return v


def own_vocab(lang, data):
    """The words the own everyday text may pair: the dictionary's forms and
    the frequent words that prediction offers beside them ("de fleste",
    "det beste"); in Nynorsk every form of the full-form lexicon, as the
    frequency list (film subtitles, mostly Bokmål) lacks common Nynorsk
    words ("ein gong", "nokre gonger")."""
    with open(os.path.join(DATA, f"freq-{lang}.json"), encoding="utf-8") as f:
        vocab = school_vocab(data) | {w.lower() for w in json.load(f)}
    if lang != "nn":
        return vocab
    with open(os.path.join(DATA, "lexicon-nn.txt"), encoding="utf-8") as f:
        return vocab | set(f.read().split())


def multiword_pairs(lang, vocab, freq):
    """Pairs inside the analyser's multi-word expressions ("gikk bort",
    "i dag", "på grunn av"), for expressions made of dictionary words."""
    from .paths import CACHE
    from . import norsk
    path = os.path.join(CACHE, "dump", ("nob" if lang == "nb" else "nno") + "-morf.tsv")
    if not os.path.exists(path):
        norsk.load_nob() if lang == "nb" else norsk.load_nno()
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            surface, _, analysis = line.rstrip("\n").partition("\t")
            if " " not in surface or "<gen>" in analysis:
                continue
            words = surface.split(" ")
            if len(words) > 3 or not all(w in vocab for w in words):
                continue
            lemma = analysis.split("<", 1)[0]
            score = freq.get(lemma, 1)
            out.append((words[0], words[1], score / 5))
            if len(words) == 3:
                out.append((words[0] + " " + words[1], words[2], score / 5))
    return out


def generic_templates(data, lang):
    """Typical followers of nouns and finite verbs in plain sentences."""
    out = []
    after_noun = ["og", "som", "i", "på", "til", "med", "er", "var", "har", "kan"] if lang == "nb" else \
        ["og", "som", "i", "på", "til", "med", "er", "var", "har", "kan"]
    after_verb = ["ikke", "det", "han", "hun", "seg", "også", "på", "til", "med", "om"] if lang == "nb" else \
        ["ikkje", "det", "han", "ho", "seg", "òg", "på", "til", "med", "om"]
    for e in sorted(entries(data, "nounbank"), key=lambda e: -e.get("frequency", 0))[:350]:
        forms = e.get("forms", {})
        for f in (forms.get("bestemt", {}).get("entall"),):
            if f:
                for i, w in enumerate(after_noun):
                    out.append((f, w, 10 - i))
    for e in sorted(entries(data, "verbbank"), key=lambda e: -e.get("frequency", 0))[:300]:
        former = e.get("conjugations", {}).get("presens", {}).get("former", {})
        for f in (former.get("presens"),):
            if f:
                for i, w in enumerate(after_verb):
                    out.append((f, w, 10 - i))
    return out


def norwegian(lang, text, nb_map=None, nb_result=None):
    data = load(lang)
    pairs = {}
    vocab = school_vocab(data)
    freq = {e["word"]: e.get("frequency", 1) for b, es in data.items() if b != "_metadata" for e in es.values()}
    for key, nxt, score in multiword_pairs(lang, vocab, freq):
        add(pairs, key, nxt, score)
    for key, nxt, score in generic_templates(data, lang):
        add(pairs, key, nxt, score)
    if lang == "nb":
        for (a, b), c in corpus_pairs(text, school_vocab(data)).items():
            add(pairs, a, b, c * 50)
        # every pair of the own everyday text counts, even once
        for (a, b), c in corpus_pairs(own_corpus(lang), own_vocab(lang, data), min_count=1).items():
            add(pairs, a, b, c * OWN_CORPUS_WEIGHT)
    elif nb_result and nb_map:
        for a, nexts in nb_result.items():
            parts = [nb_map.get(w, "") for w in a.split(" ")]
            if not all(parts) or any(" " in x for x in parts):
                continue
            ma = " ".join(parts)
            for b, w in nexts.items():
                mb = nb_map.get(b)
                if mb and " " not in mb:
                    add(pairs, ma, mb, w * 100)
        # the own everyday Nynorsk text counts on top of the carried pairs
        for (a, b), c in corpus_pairs(own_corpus(lang), own_vocab(lang, data), min_count=1).items():
            add(pairs, a, b, c * OWN_CORPUS_WEIGHT)
    for key, nxt, score in templates(data, lang):
        add(pairs, key, nxt, score)
    # The keys with the most evidence, within the size the loader expects.
    top = sorted(pairs, key=lambda k: (-sum(pairs[k].values()), k))[:MAX_NORWEGIAN_KEYS]
    result = prune(weigh({k: pairs[k] for k in top}, 100), pairs, MAX_NORWEGIAN_PAIRS)
    merge_curated(result, lang)
    return result


def prune(result, pairs, budget):
    """Drops the pairs of least evidence among the weakest weight until the
    file holds at most `budget` pairs."""
    excess = sum(len(nexts) for nexts in result.values()) - budget
    if excess <= 0:
        return result
    weakest = sorted(((pairs[k][w], k, w) for k, nexts in result.items() for w, weight in nexts.items() if weight == 1))
    for _, key, nxt in weakest[:excess]:
        del result[key][nxt]
    return {k: nexts for k, nexts in result.items() if nexts}


def nb_to_nn_map():
    """Bokmål form -> Nynorsk form, slot by slot over entries that translate each other."""
    nb, nn = load("nb"), load("nn")
    from .norsk import entry_forms
    by_word = {}
    for bank in ("verbbank", "nounbank", "adjectivebank", "generalbank"):
        for e in nb.get(bank, {}).values():
            by_word[(bank, e["word"])] = e
    out = {}
    for bank in ("verbbank", "nounbank", "adjectivebank", "generalbank"):
        for e in nn.get(bank, {}).values():
            src = by_word.get((bank, e.get("translation")))
            if not src:
                continue
            for a, b in zip(entry_forms(src), entry_forms(e)):
                out.setdefault(a.lower(), b.lower())
    for row in read_table("nb-general.tsv"):
        out[row[0]] = row[2]
    for row in read_table("nn-map.tsv"):
        out[row[0]] = row[1]
    return out


def foreign(lang):
    path = os.path.join("/usr/share/dasher", DASHER[lang])
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    data = load(lang)
    vocab = set()
    for bank, es in data.items():
        if bank != "_metadata":
            for e in es.values():
                vocab.add(e["word"].lower())
    words = Counter(t.lower() for s in sentences(text) for t in s)
    vocab |= {w for w, _ in words.most_common(3000)}
    pairs = {}
    for (a, b), c in corpus_pairs(text, vocab, 3).items():
        add(pairs, a, b, c)
    # Keep the keys with the most evidence.
    top = sorted(pairs, key=lambda k: -sum(pairs[k].values()))[:120]
    return weigh({k: pairs[k] for k in top}, 8)


def restore_case(lang, result):
    """German nouns are written with a capital letter as next words."""
    if lang != "de":
        return result
    nouns = {e["word"].lower(): e["word"] for e in load("de").get("nounbank", {}).values()}
    return {k: {nouns.get(w, w): v for w, v in nexts.items()} for k, nexts in result.items()}


def write(lang, result):
    obj = {"_metadata": {"language": lang, "description": DESCRIPTION[lang]}}
    obj.update(dict(sorted(result.items())))
    write_json(f"bigrams-{lang}.json", obj)
    return obj


def main():
    text = html_text(CORPUS_NB)
    nb = norwegian("nb", text)
    write("nb", nb)
    write("nn", norwegian("nn", "", nb_to_nn_map(), nb))
    for lang in DASHER:
        if os.path.exists(os.path.join(DATA, f"{lang}.json")):
            write(lang, restore_case(lang, foreign(lang)))
