#!/usr/bin/python3
"""Independent fixtures for the Proton Pass import: OpenPGP keys and messages made by GnuPG, the
key passphrase by the `bcrypt` library, item contents encoded by protoc and sealed with
AES-256-GCM by the `cryptography` package.

Run once from this directory with Debian's interpreter (python3-bcrypt, python3-cryptography,
gnupg, protobuf-compiler, openssl):  /usr/bin/python3 make_fixtures.py
It writes manifest.json, the armored keys, the binary messages and the item files beside itself.
Every run makes new keys; commit what it wrote.
"""
import base64
import json
import os
import shutil
import subprocess
import tempfile

import bcrypt
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

HERE = os.path.dirname(os.path.abspath(__file__))
PASSWORD = "correct horse battery staple"


def bcrypt_base64(data: bytes) -> str:
    """bcrypt's alphabet is base64's with another order of the same 64 symbols, bits read alike."""
    standard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
    crypt = "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    return base64.b64encode(data).decode().rstrip("=").translate(str.maketrans(standard, crypt))


def key_passphrase(password: str, key_salt_b64: str) -> str:
    salt = base64.b64decode(key_salt_b64)
    setting = "$2y$10$" + bcrypt_base64(salt)[:22]
    return bcrypt.hashpw(password.encode(), setting.encode()).decode()


def bcrypt_vectors():
    """(password, salt, passphrase) triples, among them odd passwords and a salt of 16 + 4 octets."""
    cases = [("correct horse battery staple", os.urandom(16)),
             ("", os.urandom(16)),
             ("pässwörd ☃ with spaces ", os.urandom(16)),
             ("x" * 72, os.urandom(20))]
    out = []
    for password, salt in cases:
        salt_b64 = base64.b64encode(salt).decode()
        out.append({"password": password, "keySalt": salt_b64, "passphrase": key_passphrase(password, salt_b64)})
    return out


class Gpg:
    def __init__(self, home: str, passphrase: str):
        self.home = home
        self.passphrase = passphrase

    def run(self, *args, stdin: bytes = b"") -> bytes:
        cmd = ["gpg", "--homedir", self.home, "--batch", "--yes", "--pinentry-mode", "loopback",
               "--passphrase", self.passphrase, "--trust-model", "always", *args]
        return subprocess.run(cmd, input=stdin, check=True, capture_output=True).stdout

    def make_key(self, uid: str, primary: str, subkey: str) -> None:
        self.run("--quick-gen-key", uid, primary, "sign,cert", "never")
        self.run("--quick-add-key", self.fingerprints(uid)[0], subkey, "encr", "never")

    def fingerprints(self, uid: str):
        """Primary first, then subkeys, as gpg lists them."""
        listing = self.run("--with-colons", "--with-subkey-fingerprint", "--list-secret-keys", uid).decode()
        return [line.split(":")[9] for line in listing.splitlines() if line.startswith("fpr:")]


def write(name: str, data) -> None:
    with open(os.path.join(HERE, name), "wb" if isinstance(data, bytes) else "w") as out:
        out.write(data)


def pgp_fixtures(passphrase: str, vault_key: bytes):
    home = tempfile.mkdtemp(prefix="olvarin-proton-gpg-")
    try:
        os.chmod(home, 0o700)
        gpg = Gpg(home, passphrase)
        keys = {}
        # "plain" is stored without a passphrase (secret data in the clear).
        for name, uid, primary, subkey in (("rsa", "RSA Test <rsa@example.test>", "rsa2048", "rsa2048"),
                                          ("ecc", "ECC Test <ecc@example.test>", "ed25519", "cv25519"),
                                          ("plain", "Plain Test <plain@example.test>", "ed25519", "cv25519")):
            gpg = Gpg(home, "" if name == "plain" else passphrase)
            gpg.make_key(uid, primary, subkey)
            fprs = gpg.fingerprints(uid)
            armored = gpg.run("--armor", "--s2k-count", "65536", "--export-secret-keys", fprs[0])
            write(f"{name}_key.asc", armored)
            keys[name] = {"file": f"{name}_key.asc", "uid": uid,
                          "fingerprints": [f.lower() for f in fprs],
                          "keyIds": [f[-16:].lower() for f in fprs]}
        write("vault_key.bin", vault_key)
        messages = []
        # Two session-key packets, the ECC key's last.
        file = "msg_two_recipients.gpg"
        gpg.run("--compress-algo", "none", "-r", keys["rsa"]["fingerprints"][0], "-r", keys["ecc"]["fingerprints"][0],
                "-o", os.path.join(HERE, file), "-e", os.path.join(HERE, "vault_key.bin"))
        messages.append({"file": file, "key": "two", "compression": "none"})
        for name, info in keys.items():
            for compression in (("none",) if name == "plain" else ("none", "zip", "zlib")):
                file = f"msg_{name}_{compression}.gpg"
                out = os.path.join(HERE, file)
                gpg.run("--compress-algo", compression, "--cipher-algo", "AES256", "-r", info["fingerprints"][0],
                        "-o", out, "-e", os.path.join(HERE, "vault_key.bin"))
                messages.append({"file": file, "key": name, "compression": compression})
            if name == "plain":
                continue
            # The recipient's key id left out (eight zero octets in its place).
            file = f"msg_{name}_hidden.gpg"
            gpg.run("--compress-algo", "none", "--cipher-algo", "AES128", "--throw-keyids", "-r", info["fingerprints"][0],
                    "-o", os.path.join(HERE, file), "-e", os.path.join(HERE, "vault_key.bin"))
            messages.append({"file": file, "key": name, "compression": "none"})
        return keys, messages
    finally:
        shutil.rmtree(home, ignore_errors=True)


def encode_item(text_file: str) -> bytes:
    with open(os.path.join(HERE, "items", text_file), "rb") as text:
        return subprocess.run(["protoc", "--proto_path", HERE, "--encode=proton_fixture.Item", "item.proto"],
                              stdin=text, check=True, capture_output=True).stdout


def item_fixtures(vault_key: bytes):
    """Each item's content as protoc encodes it, and sealed as the service's "Data": nonce, ciphertext, tag."""
    items = []
    for text_file in sorted(os.listdir(os.path.join(HERE, "items"))):
        if not text_file.endswith(".txtpb"):
            continue
        content = encode_item(text_file)
        nonce = os.urandom(12)
        sealed = nonce + AESGCM(vault_key).encrypt(nonce, content, None)
        items.append({"name": text_file[:-len(".txtpb")], "content": content.hex(),
                      "data": base64.b64encode(sealed).decode()})
    return items


def srp_modulus(safe: bool = True) -> str:
    """A 2048-bit prime for the SRP group of the fake service (g = 2): a safe prime, or for the
    refused group one that is not."""
    command = ["openssl", "prime", "-generate", "-bits", "2048", "-hex"] + (["-safe"] if safe else [])
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout.strip().lower()


def main():
    key_salt = base64.b64encode(os.urandom(16)).decode()
    passphrase = key_passphrase(PASSWORD, key_salt)
    vault_key = os.urandom(32)
    keys, messages = pgp_fixtures(passphrase, vault_key)
    manifest = {"password": PASSWORD, "keySalt": key_salt, "passphrase": passphrase,
                "vaultKey": vault_key.hex(), "keys": keys, "messages": messages,
                "bcrypt": bcrypt_vectors(), "items": item_fixtures(vault_key), "srpModulus": srp_modulus(),
                "srpUnsafeModulus": srp_modulus(safe=False)}
    write("manifest.json", json.dumps(manifest, indent=2, ensure_ascii=False) + "\n")


if __name__ == "__main__":
    main()
