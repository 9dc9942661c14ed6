import { ConvertError } from './errors';
import { readZipNative } from './zip';

export type ZipReply = { files: [string, Uint8Array][] } | { error: string | null };

// One archive per worker: the page starts it for a single book and ends it
// as soon as the answer arrives, so no decompressed data outlives the call.
self.onmessage = async (event: MessageEvent<Uint8Array>) => {
  let reply: ZipReply;
  try {
    reply = { files: [...(await readZipNative(event.data))] };
  } catch (error) {
    reply = { error: error instanceof ConvertError ? error.message : null };
  }
  const transfer = 'files' in reply ? reply.files.map(([, bytes]) => bytes.buffer as ArrayBuffer) : [];
  postMessage(reply, { transfer: [...new Set(transfer)] });
};
