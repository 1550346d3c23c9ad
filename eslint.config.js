// Style checks for the page's scripts, the tests and the benchmarks (make
// lint-js, part of make test). Style only: correctness is the tests' job.
export default [
  {
    ignores: ['build/**', 'build-*/**', 'dist/**', 'node_modules/**', 'ui/mirvel/data/**', 'ui/mirvel/assets/**',
      'tests/host/fixtures/**', 'src/**'],
  },
  {
    files: ['**/*.js', '**/*.mjs'],
    languageOptions: { ecmaVersion: 'latest', sourceType: 'module' },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    rules: {
      indent: ['error', 2, { SwitchCase: 1 }],
      semi: ['error', 'always'],
      quotes: ['error', 'single', { avoidEscape: true, allowTemplateLiterals: true }],
      'no-trailing-spaces': 'error',
      'eol-last': 'error',
      'no-tabs': 'error',
      'no-multiple-empty-lines': ['error', { max: 2 }],
      'brace-style': ['error', '1tbs', { allowSingleLine: true }],
      'keyword-spacing': 'error',
      'space-before-blocks': 'error',
      'space-infix-ops': 'error',
      'comma-spacing': 'error',
      'key-spacing': 'error',
      'max-len': ['error', { code: 150, ignoreUrls: true, ignoreStrings: true, ignoreTemplateLiterals: true, ignoreRegExpLiterals: true }],
    },
  },
  {
    // The page's classic scripts: each runs once, in the document's order.
    files: ['ui/mirvel/**/*.js', 'ui/integrated-tts.js'],
    languageOptions: { sourceType: 'script' },
  },
];
