#!/usr/bin/env python3
"""Opens and writes Quib Read backups with nothing but docs/vault-format.md.

    backup.py open FILE        prints the decrypted document (compact JSON)
    backup.py seal FILE        reads a document (JSON) on stdin, writes an envelope to FILE

The passphrase comes from the environment variable QUIB_BACKUP_PASSPHRASE.
The test suite runs this against backups the app exported, and restores in
the app what it wrote: an independent implementation of the format.
"""
import base64
import json
import os
import sys

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC

FIELDS = ["version", "app", "kdf", "iterations", "salt", "iv", "ciphertext"]
ITERATIONS = 600000


def key_for(passphrase, salt_text):
    kdf = PBKDF2HMAC(
        algorithm=hashes.SHA256(),
        length=32,
        salt=base64.b64decode(salt_text, validate=True),
        iterations=ITERATIONS,
    )
    return kdf.derive(passphrase.encode("utf-8"))


def aad(app, salt_text):
    return ":".join(["quib-read-vault/1", app, "PBKDF2-SHA256", str(ITERATIONS), salt_text]).encode("utf-8")


def open_backup(path, passphrase):
    with open(path, encoding="utf-8") as handle:
        envelope = json.load(handle)
    if sorted(envelope) != sorted(FIELDS):
        raise SystemExit("unexpected fields: %s" % sorted(envelope))
    if envelope["version"] != 1 or envelope["kdf"] != "PBKDF2-SHA256" or envelope["iterations"] != ITERATIONS:
        raise SystemExit("unsupported envelope")
    key = key_for(passphrase, envelope["salt"])
    plaintext = AESGCM(key).decrypt(
        base64.b64decode(envelope["iv"], validate=True),
        base64.b64decode(envelope["ciphertext"], validate=True),
        aad(envelope["app"], envelope["salt"]),
    )
    return json.loads(plaintext.decode("utf-8"))


def seal(document, passphrase, app="read"):
    salt = base64.b64encode(os.urandom(16)).decode("ascii")
    iv = os.urandom(12)
    plaintext = json.dumps(document, separators=(",", ":"), ensure_ascii=False).encode("utf-8")
    sealed = AESGCM(key_for(passphrase, salt)).encrypt(iv, plaintext, aad(app, salt))
    envelope = {
        "version": 1,
        "app": app,
        "kdf": "PBKDF2-SHA256",
        "iterations": ITERATIONS,
        "salt": salt,
        "iv": base64.b64encode(iv).decode("ascii"),
        "ciphertext": base64.b64encode(sealed).decode("ascii"),
    }
    return json.dumps(envelope, separators=(",", ":"))


def main(argv):
    if len(argv) != 3 or argv[1] not in ("open", "seal"):
        raise SystemExit(__doc__)
    passphrase = os.environ["QUIB_BACKUP_PASSPHRASE"]
    if argv[1] == "open":
        sys.stdout.write(json.dumps(open_backup(argv[2], passphrase), separators=(",", ":"), ensure_ascii=False))
    else:
        document = json.loads(sys.stdin.read())
        with open(argv[2], "w", encoding="utf-8") as handle:
            handle.write(seal(document, passphrase))


if __name__ == "__main__":
    main(sys.argv)
