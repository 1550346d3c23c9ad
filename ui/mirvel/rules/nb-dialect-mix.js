// Filled in by the language-aid work.
