"""Small helpers shared by the generator steps."""
import datetime
from collections import defaultdict
import json
import math
import os
import re
import unicodedata

from .paths import DATA, TABLES

WORD_RE = re.compile(r"^[^\W\d_]+(?:['’-][^\W\d_]+)*$")


def nfc(s):
    return unicodedata.normalize("NFC", s)


def is_word(s):
    """A single word made of letters, with inner hyphens or apostrophes."""
    return bool(WORD_RE.match(s))


def now_iso():
    t = datetime.datetime.now(datetime.timezone.utc)
    return t.strftime("%Y-%m-%dT%H:%M:%S.") + f"{t.microsecond // 1000:03d}Z"


def write_atomic(path, text):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, path)


def write_json(name, obj):
    os.makedirs(DATA, exist_ok=True)
    write_atomic(os.path.join(DATA, name), json.dumps(obj, ensure_ascii=False, separators=(",", ":")))


def js_sort_key(s):
    """JavaScript's default sort order: UTF-16 code units."""
    return s.encode("utf-16-be")


def write_lexicon(name, forms):
    forms = sorted({nfc(f.lower()) for f in forms if is_word(f)}, key=js_sort_key)
    write_atomic(os.path.join(DATA, name), "\n".join(forms) + "\n")
    return forms


def read_table(name):
    """Rows of a curated TSV table: '#' starts a comment, blank lines skipped."""
    rows = []
    with open(os.path.join(TABLES, name), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            rows.append([c.strip() for c in line.split("\t")])
    return rows


def rank_count(rank):
    """Rank-derived count estimate (Zipf's law): 64,000 for rank 1."""
    return max(1, round(64000 / rank))


def rank_zipf(rank):
    """Zipf value estimated from a rank in a subtitle corpus list."""
    return round(max(0.01, min(7.59, 7.6 - math.log10(rank) * 0.95)), 2)


TRANSLIT = {"æ": "ae", "ø": "o", "å": "aa", "ä": "ae", "ö": "oe", "ü": "ue", "ß": "ss",
            "Æ": "Ae", "Ø": "O", "Å": "Aa", "Ä": "Ae", "Ö": "Oe", "Ü": "Ue"}


def transliterate(word):
    return "".join(TRANSLIT.get(c, c) for c in word)


def share_counts(observations):
    """Shares each form's count among its possible lemmas: first evenly, then
    three rounds in proportion to the lemmas' totals so far. `observations` is a
    list of (count, [lemma key, ...]); the result maps lemma key -> count."""
    totals = defaultdict(float)
    for count, keys in observations:
        for k in keys:
            totals[k] += count / len(keys)
    for _ in range(3):
        new = defaultdict(float)
        for count, keys in observations:
            weight = sum(totals[k] for k in keys) or 1.0
            for k in keys:
                new[k] += count * totals[k] / weight
        totals = new
    return totals
