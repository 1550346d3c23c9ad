"""Lemma maps from the bilingual transducers of Apertium pairs."""
import os
from collections import defaultdict

from . import fst
from .apertium import parse
from .paths import APERTIUM

# Apertium's first tag -> the part-of-speech codes of the FreeDict readers.
POS = {"n": "n", "vblex": "v", "vbser": "v", "vbhaver": "v", "vbmod": "v", "vaux": "v", "adj": "adj", "adv": "adv"}


def lemma_map(pair_file, name):
    """(source lemma, pos) -> [target lemmas] of one direction of a pair,
    e.g. lemma_map("apertium-swe-nor/swe-nob.autobil.bin", "swe-nob")."""
    out = defaultdict(list)
    # whole_words: a bilingual map can hold billions of unrolled pattern paths.
    for left, right in fst.dump(os.path.join(APERTIUM, pair_file), name + "-bil", whole_words=True):
        a, b = parse(left), parse(right)
        if not a or not b or not a[1] or not b[0] or a[1][0] not in POS:
            continue
        key = (a[0].lower(), POS[a[1][0]])
        if b[0] not in out[key]:
            out[key].append(b[0])
    return dict(out)


def lookup(m, word, pos=None):
    """Targets of `word` as the given part of speech (any when None)."""
    word = word.lower()
    if pos:
        return m.get((word, pos), [])
    return [t for p in ("n", "v", "adj", "adv") for t in m.get((word, p), [])]
