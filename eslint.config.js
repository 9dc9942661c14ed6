import tseslint from 'typescript-eslint';
import importX from 'eslint-plugin-import-x';

// Layers of the interface and what each must not import: records stands alone;
// vault builds on records; reader on records and vault; the shell on all.
const forbidden = {
  records: ['vault', 'reader', 'shell'],
  vault: ['reader', 'shell'],
  reader: ['shell'],
};

const boundaryRules = Object.entries(forbidden).map(([layer, banned]) => ({
  files: [`ui/${layer}/**/*.{ts,tsx}`],
  rules: {
    'no-restricted-imports': [
      'error',
      {
        patterns: banned.map((other) => ({
          group: [`**/${other}`, `**/${other}/**`],
          message: `ui/${layer} must not depend on ui/${other}.`,
        })),
      },
    ],
  },
}));

export default tseslint.config(
  {
    ignores: [
      'dist/**',
      'build/**',
      'build-*/**',
      'node_modules/**',
      '.tools/**',
      'ui/public/**',
      'test-results/**',
    ],
  },
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    plugins: { 'import-x': importX },
    settings: { 'import-x/resolver': { typescript: true, node: true } },
    rules: {
      'import-x/no-cycle': ['error', { ignoreExternal: true }],
      'no-restricted-properties': [
        'error',
        { property: 'innerHTML', message: 'Build nodes, or go through the sanitiser.' },
        { property: 'outerHTML', message: 'Build nodes, or go through the sanitiser.' },
        { property: 'insertAdjacentHTML', message: 'Build nodes, or go through the sanitiser.' },
      ],
      'no-restricted-syntax': [
        'error',
        {
          selector: "JSXAttribute[name.name='dangerouslySetInnerHTML']",
          message: 'Raw HTML only through the sanitiser.',
        },
      ],
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  ...boundaryRules,
  {
    // The sanitiser and tests are the places that may turn markup into nodes.
    files: ['ui/reader/convert/sanitize*.ts', '**/*.test.{ts,tsx}', 'tests/**'],
    rules: { 'no-restricted-properties': 'off', 'no-restricted-syntax': 'off' },
  },
  {
    files: ['**/*.{js,mjs,cjs}'],
    rules: { '@typescript-eslint/no-require-imports': 'off' },
  },
);
