// Decodes one RAR, 7-Zip or tar comic with the compiled archive library. The
// page starts this worker for a single archive and ends it when the answer
// comes (or when it takes too long), so decoder memory never outlives a call.
//
// The archive library's own worker re-reads the archive from the start for
// every entry it extracts and keeps each pass's decoder state alive until the
// worker ends: with a solid 7-Zip comic of a hundred pages that is a hundred
// decompressions of everything before each page, and as many dictionaries in
// memory. Here one pass lists the entries and one more extracts the pages.
import { expose, transfer } from 'comlink';
import libarchive from 'libarchive.js/src/webworker/wasm-gen/libarchive.js';
import { WasmModule, type LibarchiveCalls } from 'libarchive.js/src/webworker/wasm-module.js';
import { ConvertError, MSG } from '../errors';
import {
  checkListing,
  ExpansionBudget,
  isFileEntry,
  isWantedPath,
  MAX_ARCHIVE_ENTRIES,
  type ListedEntry,
} from './rules';

/** What the worker answers: the pages, a refusal to show as it is, or a decoder failure. */
export type ArchiveOutcome =
  | { files: [string, Uint8Array][] }
  | { refused: string }
  /** The decoder gave up; `path` names the entry it was decoding, when there was one. */
  | { failed: { path?: string } };

export interface ArchiveWorkerApi {
  read(bytes: Uint8Array): Promise<ArchiveOutcome>;
}

const TYPES: Record<number, string> = {
  0o100000: 'file',
  0o040000: 'directory',
  0o120000: 'symbolic link',
  0o140000: 'socket',
  0o020000: 'character device',
  0o060000: 'block device',
  0o010000: 'named pipe',
};

let decoder: Promise<WasmModule> | undefined;

function loadDecoder(): Promise<WasmModule> {
  decoder ??= (async () => {
    // The compiled decoder comes from beside this script, in the
    // application's own assets (the build puts both in /archive/).
    const module = Object.assign(new WasmModule(), {
      // The decoder writes its complaints to standard error; they are not the
      // user's business, and every failure is answered with a sentence instead.
      print: () => undefined,
      printErr: () => undefined,
    });
    await libarchive(module);
    module.initFunctions();
    return module;
  })();
  return decoder;
}

function describe(calls: LibarchiveCalls, entry: number): ListedEntry {
  return {
    path: calls.getEntryName(entry),
    type: TYPES[calls.getEntryType(entry)],
    size: calls.getEntrySize(entry),
  };
}

async function read(bytes: Uint8Array): Promise<ArchiveOutcome> {
  const module = await loadDecoder();
  const calls = module.runCode;
  const pointer = calls.malloc(bytes.length);
  if (!pointer) return { failed: {} };
  module.HEAPU8.set(bytes, pointer);
  const handles: number[] = [];
  const open = () => {
    const handle = calls.openArchive(pointer, bytes.length, null, 'en_US.UTF-8');
    handles.push(handle);
    return handle;
  };
  try {
    const probe = open();
    calls.getNextEntry(probe);
    if (calls.hasEncryptedEntries(probe) > 0) return { refused: MSG.comicEncrypted };

    const listing: ListedEntry[] = [];
    const lister = open();
    for (let entry = calls.getNextEntry(lister); entry; entry = calls.getNextEntry(lister)) {
      listing.push(describe(calls, entry));
      // One past the limit is enough to refuse; no need to walk a million headers.
      if (listing.length > MAX_ARCHIVE_ENTRIES) break;
      calls.skipEntry(lister);
    }
    const wanted = new Set(
      checkListing(listing)
        .filter((entry) => isWantedPath(entry.path))
        .map((entry) => entry.path),
    );

    const budget = new ExpansionBudget();
    const files: [string, Uint8Array][] = [];
    const extractor = open();
    for (
      let entry = calls.getNextEntry(extractor);
      entry && wanted.size;
      entry = calls.getNextEntry(extractor)
    ) {
      const found = describe(calls, entry);
      if (!isFileEntry(found) || !wanted.delete(found.path)) {
        calls.skipEntry(extractor);
        continue;
      }
      // The buffer is charged before it exists: the decoder fills at most this
      // many bytes, whatever the entry would really expand to.
      budget.take(found.size);
      const data = calls.getFileData(extractor, found.size);
      if (data < 0) {
        if (calls.entryIsEncrypted(entry) > 0) return { refused: MSG.comicEncrypted };
        return { failed: { path: found.path } };
      }
      files.push([found.path, module.HEAPU8.slice(data, data + found.size)]);
      module._free(data);
    }
    // A walk that ends before every listed page came out hit damage on the way.
    if (wanted.size) return { failed: {} };
    return transfer(
      { files },
      files.map(([, page]) => page.buffer as ArrayBuffer),
    );
  } catch (error) {
    if (error instanceof ConvertError) return { refused: error.message };
    return { failed: {} };
  } finally {
    for (const handle of handles) calls.closeArchive(handle);
    module._free(pointer);
  }
}

expose({ read } satisfies ArchiveWorkerApi);
