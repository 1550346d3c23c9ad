"""Lexicon views over Apertium analyser and generator dumps."""
import os
import pickle
import re
from collections import defaultdict

from .common import is_word

TAG_RE = re.compile(r"<([^>]+)>")
SUPERSCRIPT = str.maketrans("", "", "¹²³⁴⁵⁶⁷⁸⁹⁰")


def parse(analysis):
    """'bil<n><m><sg><ind>' -> ('bil', ('n', 'm', 'sg', 'ind'))."""
    i = analysis.find("<")
    if i <= 0:
        return None
    lemma = analysis[:i].translate(SUPERSCRIPT)
    return lemma, tuple(TAG_RE.findall(analysis[i:]))


class Lexicon:
    """All single-word analyses of a language plus its generator's preferred forms."""

    def __init__(self, morf_pairs, gen_pairs):
        self.analyses = defaultdict(list)      # surface -> [(lemma, tags)]
        self.paradigms = defaultdict(lambda: defaultdict(list))  # (lemma, pos) -> tags -> [surface]
        self.surfaces = set()
        for surface, analysis in morf_pairs:
            if "#" in analysis or "+" in analysis:
                continue
            self.surfaces.add(surface)
            p = parse(analysis)
            if not p or not is_word(surface):
                continue
            lemma, tags = p
            if not tags:
                continue
            self.analyses[surface].append((lemma, tags))
            self.paradigms[(lemma, tags[0])][tags].append(surface)
        self.preferred = {}
        for surface, analysis in gen_pairs:
            if "#" in analysis or "+" in analysis or "NON_ANALYSIS" in surface or not is_word(surface):
                continue
            p = parse(analysis)
            if p and p not in self.preferred:
                self.preferred[p] = surface

        self.analyses = dict(self.analyses)
        self.paradigms = {k: dict(v) for k, v in self.paradigms.items()}

    @classmethod
    def cached(cls, path, load_pairs):
        """A Lexicon kept as a pickle beside the dumps it was made from."""
        if os.path.exists(path):
            with open(path, "rb") as f:
                return pickle.load(f)
        lex = cls(*load_pairs())
        with open(path + ".tmp", "wb") as f:
            pickle.dump(lex, f, protocol=pickle.HIGHEST_PROTOCOL)
        os.replace(path + ".tmp", path)
        return lex

    def form(self, lemma, tags):
        """The generator's form for an analysis, else the analyser's first."""
        tags = tuple(tags)
        f = self.preferred.get((lemma, tags))
        if f:
            return f
        forms = self.paradigms.get((lemma, tags[0]), {}).get(tags)
        return sorted(forms)[0] if forms else None

    def alternatives(self, lemma, tags):
        tags = tuple(tags)
        main = self.form(lemma, tags)
        forms = self.paradigms.get((lemma, tags[0]), {}).get(tags, [])
        return sorted(set(f for f in forms if f != main))

    def find(self, lemma, pos, *required, forbid=("gen", "pasv", "cmp")):
        """First tag tuple of a lemma's paradigm holding all `required` tags
        in order and none of `forbid`."""
        par = self.paradigms.get((lemma, pos), {})
        for tags in sorted(par):
            if _contains(tags, required) and not any(t in forbid for t in tags):
                return tags
        return None

    def get(self, lemma, pos, *required, **kw):
        tags = self.find(lemma, pos, *required, **kw)
        return self.form(lemma, tags) if tags else None

    def lower_forms(self):
        return {s.lower() for s in self.surfaces if is_word(s)}


def _contains(tags, required):
    it = iter(tags)
    return all(any(t == r for t in it) for r in required)
