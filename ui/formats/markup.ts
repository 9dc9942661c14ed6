/** Escapes text for the intermediate markup that the sanitiser parses next. */
export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) =>
    c === '&' ? '&amp;' : c === '<' ? '&lt;' : c === '>' ? '&gt;' : c === '"' ? '&quot;' : '&#39;',
  );
}

const SLICE_MS = 24;
let sliceStart = 0;

/**
 * Lets the interface paint between sections of a long conversion, but only once
 * a slice of work has used up its time: yielding after every section made small
 * books several times slower (timer clamping) for no visible gain.
 */
export function pause(): Promise<void> {
  const now = performance.now();
  if (now - sliceStart < SLICE_MS) return Promise.resolve();
  return new Promise((resolve) => {
    // A message task runs as soon as the page has painted, without the
    // minimum delay browsers put on nested timers.
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      channel.port2.close();
      sliceStart = performance.now();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}
