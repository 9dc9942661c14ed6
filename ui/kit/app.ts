// The product's identity: names the vault database, the envelope's `app` and
// the lock screen's texts.
export const APP = {
  kind: 'read',
  label: 'Read',
  promise: 'Stay a little longer with a good book.',
  description: 'Your reading library, progress and annotations.',
} as const;
