"""Rule-generated misspellings of Norwegian words.

Each rule models a confusion that learners make; its weight says how likely
it is. Candidates that are valid words are dropped, so a misspelling never
hides a real word.
"""
import re

VOWELS = set("aeiouyæøå")
CONSONANTS = set("bcdfghjklmnpqrstvwxz")


def _subs(word, pattern, repl, weight, out, anchor=None):
    for m in re.finditer(pattern, word):
        if anchor == "start" and m.start() != 0:
            continue
        cand = word[:m.start()] + m.expand(repl) + word[m.end():]
        out.append((weight, cand))


def candidates(word):
    """(weight, candidate) pairs for one lower-case word."""
    w = word
    out = []
    # Double consonant written single, and single written double.
    for i in range(1, len(w)):
        if w[i] == w[i - 1] and w[i] in CONSONANTS:
            out.append((10, w[:i] + w[i + 1:]))
    for i in range(1, len(w) - 1):
        c = w[i]
        if c in CONSONANTS and w[i - 1] in VOWELS and w[i + 1] != c and w[i - 1] != c \
                and (i + 1 == len(w) or w[i + 1] in VOWELS or w[i + 1] in "r") and c not in "jvhwq":
            out.append((5, w[:i] + c + w[i:]))
    # Silent h in hv/hj, gj/j, kj/skj/sj/tj.
    _subs(w, r"^hv", "v", 10, out)
    _subs(w, r"^hj", "j", 10, out)
    _subs(w, r"^gj", "j", 8, out)
    _subs(w, r"^j(?=[aeiouyæøå])", "gj", 4, out)
    _subs(w, r"^kj", "sj", 8, out)
    _subs(w, r"^kj", "tj", 4, out)
    _subs(w, r"^skj", "sj", 9, out)
    _subs(w, r"^sj", "skj", 7, out)
    _subs(w, r"^tj", "kj", 6, out)
    _subs(w, r"(?<=.)gj", "j", 4, out)
    # Vowel confusions.
    _subs(w, r"æ", "e", 8, out)
    _subs(w, r"e(?=r)", "æ", 4, out)
    _subs(w, r"ø", "o", 6, out)
    _subs(w, r"å", "o", 6, out)
    _subs(w, r"o", "å", 4, out)
    _subs(w, r"ei", "e", 4, out)
    _subs(w, r"(?<=[^aeiouyæøå])e(?=[^aeiouyæøå])", "ei", 2, out)
    _subs(w, r"au", "æu", 3, out)
    # -ig/-lig endings and silent final letters.
    _subs(w, r"ig$", "i", 9, out)
    _subs(w, r"ig$", "ik", 5, out)
    _subs(w, r"ige$", "ie", 6, out)
    _subs(w, r"ld", "l", 6, out)
    _subs(w, r"nd(?=[^aeiouyæøå]|$)", "nn", 5, out)
    _subs(w, r"rt$", "t", 4, out)
    _subs(w, r"et$", "e", 4, out)
    _subs(w, r"er$", "e", 4, out)
    _subs(w, r"e$", "", 3, out)
    _subs(w, r"r$", "", 3, out)
    # A consonant dropped from a cluster ("advare" -> "adare").
    for i in range(1, len(w)):
        if w[i] in CONSONANTS and (w[i - 1] in CONSONANTS or (i + 1 < len(w) and w[i + 1] in CONSONANTS)) \
                and w[i] != w[i - 1]:
            out.append((6, w[:i] + w[i + 1:]))
    # Neighbouring letters swapped.
    for i in range(len(w) - 1):
        if w[i] != w[i + 1]:
            weight = 3 if i == 0 else 5
            out.append((weight, w[:i] + w[i + 1] + w[i] + w[i + 2:]))
    # Any other letter dropped.
    for i in range(1, len(w)):
        out.append((2, w[:i] + w[i + 1:]))
    return out


def make_typos(word, is_valid, limit=6):
    """Up to `limit` likely misspellings of `word`, most likely first."""
    if " " in word or len(word) < 3:
        return []
    lower = word.lower()
    best = {}
    order = {}
    for weight, cand in candidates(lower):
        if len(cand) < 2 or cand == lower:
            continue
        if weight > best.get(cand, 0):
            best[cand] = weight
        order.setdefault(cand, len(order))
    ranked = sorted(best, key=lambda c: (-best[c], order[c]))
    result = []
    for cand in ranked:
        if len(result) >= limit:
            break
        # Short words only get the likely confusions, not random slips.
        if best[cand] < 3 and len(lower) < 5 or best[cand] < 5 and len(lower) <= 4:
            continue
        if is_valid(cand):
            continue
        result.append(cand)
    return result
