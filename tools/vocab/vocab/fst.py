"""Enumerate every path of a compiled lttoolbox transducer (via `lt-print`).

The result is cached as a TSV of `surface<TAB>analysis` under .cache/dump/,
because a full dump of a large analyser takes a while.
"""
import os
import subprocess

from .paths import CACHE

SKIP_TAGS = ("<cmp-split>", "<compound-R>", "<compound-only-L>", "<cmp>")


def _sections(att_text):
    section = []
    for line in att_text.split("\n"):
        if line == "--":
            yield section
            section = []
        elif line:
            section.append(line)
    if section:
        yield section


def _cyclic_states(arcs):
    """States on a cycle (strongly connected components of size > 1 or
    self-loops), found with an iterative Tarjan walk."""
    index, low, on, stack, out = {}, {}, set(), [], set()
    counter = 0
    for root in list(arcs):
        if root in index:
            continue
        work = [(root, 0)]
        while work:
            v, i = work.pop()
            if i == 0:
                index[v] = low[v] = counter
                counter += 1
                stack.append(v)
                on.add(v)
            succ = arcs.get(v, ())
            if i < len(succ):
                work.append((v, i + 1))
                w = succ[i][0]
                if w not in index:
                    work.append((w, 0))
                elif w in on:
                    low[v] = min(low[v], index[w])
                continue
            if low[v] == index[v]:
                comp = []
                while True:
                    w = stack.pop()
                    on.discard(w)
                    comp.append(w)
                    if w == v:
                        break
                if len(comp) > 1 or any(d == v for d, _, _ in arcs.get(v, ())):
                    out.update(comp)
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[v])
    return out


MAX_SECTION_PATHS = 5_000_000


def _joins(a, b, analyser):
    return (b if analyser else a) in ("+", "#")


def _path_count(arcs, finals, cyclic, analyser):
    """Paths from the start state, without cycles and joins."""
    count = {}
    stack = [(0, False)]
    while stack:
        v, expanded = stack.pop()
        if v in count:
            continue
        nexts = [d for d, a, b in arcs.get(v, ()) if d not in cyclic and not _joins(a, b, analyser)]
        if expanded:
            count[v] = (v in finals) + sum(count[d] for d in nexts)
        else:
            stack.append((v, True))
            stack.extend((d, False) for d in nexts if d not in count)
    return count[0]


def _paths_of_section(lines, analyser, whole_words=False):
    arcs = {}
    finals = set()
    for line in lines:
        parts = line.split("\t")
        if not parts[0].isdigit():
            continue  # the rest of an arc whose symbol is a line break
        if len(parts) <= 2:
            finals.add(int(parts[0]))
            continue
        if len(parts) < 4 or not parts[1].isdigit():
            continue
        src, dst, a, b = int(parts[0]), int(parts[1]), parts[2], parts[3]
        a = "" if a == "ε" else a
        b = "" if b == "ε" else b
        arcs.setdefault(src, []).append((dst, a, b))
    # Cycles only serve open-ended patterns (numbers, punctuation runs):
    # leave them out so the walk is finite.
    cyclic = _cyclic_states(arcs)
    if whole_words and _path_count(arcs, finals, cyclic, analyser) > MAX_SECTION_PATHS:
        return []  # an unrolled pattern for numbers or symbols, not words
    out = []
    stack = [(0, "", "")]
    while stack:
        state, left, right = stack.pop()
        if state in finals:
            out.append((left, right) if analyser else (right, left))
        for dst, a, b in arcs.get(state, ()):
            # Clitic and multiword joins ("+", "#") multiply the paths of
            # a Romance analyser many times over; whole_words leaves them out.
            if whole_words and _joins(a, b, analyser):
                continue
            if dst not in cyclic:
                stack.append((dst, left + a, right + b))
    return out


def dump(binary, name, analyser=True, whole_words=False):
    """Return [(surface, analysis)] for an analyser, or for a generator
    (analysis on the left) with analyser=False. Cached by `name`. With
    whole_words, analyses joined with "+" or "#" are left out."""
    cache = os.path.join(CACHE, "dump", name + ".tsv")
    if os.path.exists(cache) and os.path.getmtime(cache) >= os.path.getmtime(binary):
        with open(cache, encoding="utf-8") as f:
            return [tuple(l.rstrip("\n").split("\t", 1)) for l in f if "\t" in l]
    att = subprocess.run(["lt-print", binary], check=True, capture_output=True).stdout.decode("utf-8")
    pairs = []
    for section in _sections(att):
        for surface, analysis in _paths_of_section(section, analyser, whole_words):
            if any(t in analysis for t in SKIP_TAGS):
                continue
            if surface and analysis:
                pairs.append((surface, analysis))
    pairs = sorted(set(pairs))
    os.makedirs(os.path.dirname(cache), exist_ok=True)
    tmp = cache + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        for s, a in pairs:
            f.write(f"{s}\t{a}\n")
    os.replace(tmp, cache)
    return pairs
