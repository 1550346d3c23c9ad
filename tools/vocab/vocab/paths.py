import os

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CACHE = os.path.join(HERE, ".cache")
TABLES = os.path.join(HERE, "tables")
ROOT = os.path.dirname(os.path.dirname(HERE))
DATA = os.path.join(ROOT, "ui", "mirvel", "data")
NPM = os.path.join(CACHE, "npm", "node_modules")
APERTIUM = "/usr/share/apertium"
