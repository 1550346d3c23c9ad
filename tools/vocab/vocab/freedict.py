"""Reader for FreeDict dictionaries in dictd format (/usr/share/dictd)."""
import gzip
import re

B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
POS_RE = re.compile(r"<([^>]*)>")


def _b64(s):
    n = 0
    for c in s:
        n = n * 64 + B64.index(c)
    return n


def load(name):
    """headword (lower case) -> [(pos tags, [translations of the first sense])]."""
    base = f"/usr/share/dictd/freedict-{name}"
    with gzip.open(base + ".dict.dz", "rb") as f:
        raw = f.read()
    out = {}
    with open(base + ".index", encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 3 or parts[0].startswith("00"):
                continue
            text = raw[_b64(parts[1]):_b64(parts[1]) + _b64(parts[2])].decode("utf-8", "replace")
            lines = [l for l in text.split("\n") if l.strip()]
            if len(lines) < 2:
                continue
            m = POS_RE.search(lines[0])
            pos = tuple(t.strip() for t in m.group(1).split(",")) if m else ()
            body = lines[1].strip()
            body = re.sub(r"^1\.\s*", "", body)
            body = re.split(r"\s+2\.", body)[0]
            body = POS_RE.sub("", body)
            body = re.sub(r"\[[^]]*\]|\([^)]*\)", "", body)
            trans = [t.strip() for t in re.split(r"[,;]", body) if t.strip()]
            if trans:
                out.setdefault(parts[0].lower(), []).append((pos, trans))
    return out


def lookup(d, word, pos=None):
    """Translations of `word`, those of an entry with a matching part of speech first."""
    entries = d.get(word.lower(), [])
    first = [t for p, ts in entries if pos and pos in p for t in ts]
    if first:
        return list(dict.fromkeys(first))
    # Entries of another part of speech only when none carries a tag.
    rest = [t for p, ts in entries if not p or pos is None for t in ts]
    return list(dict.fromkeys(rest))
