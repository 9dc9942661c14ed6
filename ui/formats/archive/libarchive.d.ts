// The archive library's compiled decoder and the wrapper it builds around it.
// The package ships these as plain JavaScript without types; only what the
// comic worker uses is described here.

declare module 'libarchive.js/src/webworker/wasm-module.js' {
  export interface LibarchiveCalls {
    /** Opens an archive over bytes already in the decoder's memory; returns a handle. */
    openArchive(pointer: number, length: number, passphrase: string | null, locale: string): number;
    /** The next entry's handle, or 0 at the end (or on an error). */
    getNextEntry(archive: number): number;
    /** Reads the current entry into a new buffer of `size` bytes; a negative value on failure. */
    getFileData(archive: number, size: number): number;
    skipEntry(archive: number): number;
    closeArchive(archive: number): void;
    getEntrySize(entry: number): number;
    getEntryName(entry: number): string;
    /** The entry's file type bits (0o100000 file, 0o040000 folder, …); 0 when unknown. */
    getEntryType(entry: number): number;
    getError(archive: number): string | null;
    /** Above 0: encrypted entries seen; 0: none; below 0: the format cannot tell. */
    hasEncryptedEntries(archive: number): number;
    /** Above 0 when the entry's content is encrypted (not every format says). */
    entryIsEncrypted(entry: number): number;
    malloc(size: number): number;
  }

  export class WasmModule {
    runCode: LibarchiveCalls;
    HEAPU8: Uint8Array;
    _free(pointer: number): void;
    initFunctions(): void;
    print(...text: unknown[]): void;
    printErr(...text: unknown[]): void;
  }
}

declare module 'libarchive.js/src/webworker/wasm-gen/libarchive.js' {
  import type { WasmModule } from 'libarchive.js/src/webworker/wasm-module.js';
  /** Instantiates the decoder into the given module object and resolves with it. */
  export default function libarchive<T extends WasmModule>(module: T): Promise<T>;
}
