// Proves a backup file off the window's thread (see backup-proof.ts).
import { proveBackupText, type ProofReply, type ProofRequest } from './backup-proof';

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<ProofRequest>) => void) | null;
  postMessage(reply: ProofReply): void;
};

scope.onmessage = async ({ data }) => {
  try {
    const proof = await proveBackupText(await data.file.text(), data.passphrase, data.kind);
    scope.postMessage({ ok: true, salt: proof.salt, key: proof.key });
  } catch (error) {
    scope.postMessage({ ok: false, message: error instanceof Error ? error.message : String(error) });
  }
};
