// The workspace handle's `whenReady`: the library polls its own readiness
// rather than subscribing, so a caller that arrives before the library has
// mounted still gets an answer.

export const READY_POLL_MS = 20;
export const READY_POLL_LIMIT = 250;
export const NOT_READY_MESSAGE = 'The library could not finish opening';

export async function waitUntilReady(
  isReady: () => boolean,
  sleep: (ms: number) => Promise<void> = (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
): Promise<void> {
  for (let attempt = 0; attempt < READY_POLL_LIMIT; attempt += 1) {
    if (isReady()) return;
    await sleep(READY_POLL_MS);
  }
  if (!isReady()) throw new Error(NOT_READY_MESSAGE);
}
