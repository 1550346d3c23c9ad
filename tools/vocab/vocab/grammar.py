"""Minimal grammar-feature catalogues (carried, read by nothing)."""
from .common import write_json

FEATURES = {
    "nb": [("grammar_nb_presens", "Presens", "verb")],
    "nn": [("grammar_nn_presens", "Presens", "verb")],
    "en": [], "de": [], "es": [], "fr": [],
}


def main():
    for lang, feats in FEATURES.items():
        write_json(f"grammarfeatures-{lang}.json", {
            "language": lang,
            "features": [{"id": i, "name": n, "category": c, "description": n} for i, n, c in feats],
            "presets": [],
        })
