import tseslint from 'typescript-eslint';
import importX from 'eslint-plugin-import-x';

// Rooms of the interface and the rooms each may use. The floor (kit) uses
// nothing of ours; records stand on the kit; the vault on records; the book
// formats on records at most; reading on the formats and the vault; the
// library on reading; the shell on all. An arrow against this order fails lint.
const rooms = {
  kit: [],
  records: ['kit'],
  vault: ['kit', 'records'],
  formats: ['kit', 'records'],
  reading: ['kit', 'records', 'vault', 'formats'],
  library: ['kit', 'records', 'vault', 'formats', 'reading'],
  shell: ['kit', 'records', 'vault', 'formats', 'reading', 'library'],
};

const roomZones = Object.entries(rooms).flatMap(([room, uses]) =>
  Object.keys(rooms)
    .filter((other) => other !== room && !uses.includes(other))
    .map((other) => ({
      target: `./ui/${room}`,
      from: `./ui/${other}`,
      message: `ui/${room} must not depend on ui/${other}.`,
    })),
);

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
      'import-x/no-restricted-paths': ['error', { zones: roomZones }],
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
  {
    // The sanitiser and tests are the places that may turn markup into nodes.
    files: ['ui/formats/sanitize*.ts', '**/*.test.{ts,tsx}', 'tests/**'],
    rules: { 'no-restricted-properties': 'off', 'no-restricted-syntax': 'off' },
  },
  {
    files: ['**/*.{js,mjs,cjs}'],
    rules: { '@typescript-eslint/no-require-imports': 'off' },
  },
);
