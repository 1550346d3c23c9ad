"""freq-rank-nn.json and freq-rank-nb.json: the frequencies word prediction
ranks words by where they differ from freq-<lang>.json (which spell check and
the prediction report's frequency baseline keep reading as it is).

The frequency lists are film subtitles, mostly in Bokmål: common Nynorsk
forms are missing ("nokre", "gong", "skilnad") or far too rare ("skulen",
"synest"). Two estimates fill them in, both only for forms of the Nynorsk
lexicon:
- the Bokmål form's frequency carried over Apertium's Bokmål→Nynorsk
  analysis, translation and generation ("noen" → "nokre", "skolen" →
  "skulen"), half a unit lower as the match is loose;
- their share of the Nynorsk text written for this program
  (tools/vocab/corpus/*-nn.txt), half a unit lower as the text is small
  ("blei", "vener", "fleire"); where it has the word, it goes before the
  carried value.
Either replaces only a lower value of freq-nn.json.

The Bokmål list is film dialogue, which underrates school words ("elevene",
"samfunnet", "dessuten"): freq-rank-nb.json holds their share of the own
Bokmål text, in the same way. Names stay out of both files, which hold
lower-case words only.
"""
import json
import math
import os
from collections import Counter

from . import fst, norsk
from .apertium import parse
from .bigrams import own_corpus, sentences
from .common import write_json
from .paths import DATA

CARRIED_DISCOUNT = 0.5
OWN_TEXT_DISCOUNT = 0.5
MAX_ZIPF = 7.0
# Rarer words hardly change a ranking and would only slow the load.
MIN_ZIPF = 3.5


def read_data(name):
    with open(os.path.join(DATA, name), encoding="utf-8") as f:
        return f.read() if name.endswith(".txt") else json.load(f)


def translations():
    """Bokmål lemma -> [(Bokmål tags it starts with, (Nynorsk lemma, tags))]."""
    out = {}
    for left, right in fst.dump(os.path.join(norsk.NN_DIR, "nob-nno.autobil.bin"), "nob-nno-bil"):
        a, b = parse(left), parse(right)
        if a and b and a[1]:
            out.setdefault(a[0], []).append((a[1], b))
    return out


def shared_homograph(word, analyses, lexicon):
    """True for a Bokmål form that is also a Nynorsk word and has readings of
    more than one word ("meg": the pronoun, and the past of "mige"). Its
    frequency is mostly the reading Nynorsk writes the same way; carried to
    other forms it made rare words common ("meig", "fór", "alne")."""
    return word in lexicon and len({(lemma, tags[:1]) for lemma, tags in analyses}) > 1


def carried(freq_nb, lexicon):
    """Nynorsk form -> the highest frequency of a Bokmål form it translates."""
    nob, nno, bil = norsk.load_nob(), norsk.load_nno(), translations()
    out = {}
    for word, zipf in freq_nb.items():
        analyses = nob.analyses.get(word, [])
        homograph = shared_homograph(word, analyses, lexicon)
        for lemma, tags in analyses:
            for start, (nn_lemma, nn_tags) in bil.get(lemma, []):
                if tags[:len(start)] != start:
                    continue
                form = nno.form(nn_lemma, tuple(nn_tags) + tuple(tags[len(start):]))
                form = form and form.lower()
                if homograph and form != word:
                    continue
                if form in lexicon and zipf > out.get(form, 0):
                    out[form] = zipf
    return out


def names(text):
    """Words that `text` writes with a capital wherever they stand inside a
    sentence ("Oslo", "Jonas"). The ranking file holds lower-case words,
    and prediction would offer them so: names stay out."""
    inside = {}
    for s in sentences(text):
        for t in s[1:]:
            inside.setdefault(t.lower(), set()).add(t[:1].isupper())
    return {w for w, capitals in inside.items() if capitals == {True}}


def own_text(text, lexicon):
    """Word -> Zipf value of its share of `text`, for words of the lexicon
    that are no names."""
    counts = Counter(t.lower() for s in sentences(text) for t in s)
    total = sum(counts.values())
    skip = names(text)
    return {w: math.log10(c / total * 1e9) for w, c in counts.items()
            if len(w) >= 2 and w in lexicon and w not in skip}


def ranking(freq, carried_freq, own_freq):
    """The own text's values, then the carried ones, each only above `freq`."""
    out = {}
    for word, zipf in own_freq.items():
        value = round(min(MAX_ZIPF, zipf - OWN_TEXT_DISCOUNT), 2)
        if value > freq.get(word, 0):
            out[word] = value
    for word, zipf in carried_freq.items():
        value = round(min(MAX_ZIPF, zipf - CARRIED_DISCOUNT), 2)
        if word not in out and value > freq.get(word, 0):
            out[word] = value
    return {w: z for w, z in sorted(out.items()) if z >= MIN_ZIPF}


def write_ranking(lang, result):
    name = f"freq-rank-{lang}.json"
    write_json(name, result)
    print(name, len(result), "words")


def main():
    freq_nb = read_data("freq-nb.json")
    lexicon_nn = set(read_data("lexicon-nn.txt").split("\n"))
    write_ranking("nn", ranking(read_data("freq-nn.json"), carried(freq_nb, lexicon_nn),
                                own_text(own_corpus("nn"), lexicon_nn)))
    lexicon_nb = set(read_data("lexicon-nb.txt").split("\n"))
    write_ranking("nb", ranking(freq_nb, {}, own_text(own_corpus("nb"), lexicon_nb)))
