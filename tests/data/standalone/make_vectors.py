#!/usr/bin/env python3
"""Independent vectors for the local vault's key derivation and record format.

Run: python3 make_vectors.py > vectors.json
Needs the `cryptography` package with Argon2id (version 44 or newer).
"""
import base64
import hashlib
import hmac
import json
import os

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.kdf.argon2 import Argon2id


def derive(password: str, salt_hex: str) -> bytes:
    kdf = Argon2id(salt=bytes.fromhex(salt_hex), length=64, iterations=3, lanes=4, memory_cost=65536)
    return kdf.derive(password.encode("utf-8"))


def seal(enc_key: bytes, mac_key: bytes, plaintext: str) -> str:
    iv = os.urandom(16)
    padder = padding.PKCS7(128).padder()
    data = padder.update(plaintext.encode("utf-8")) + padder.finalize()
    encryptor = Cipher(algorithms.AES(enc_key), modes.CBC(iv)).encryptor()
    ct = encryptor.update(data) + encryptor.finalize()
    mac = hmac.new(mac_key, iv + ct, hashlib.sha256).digest()
    return "|".join(base64.b64encode(x).decode() for x in (iv, ct, mac))


CASES = [
    ("correct horse battery staple", "000102030405060708090a0b0c0d0e0f"),
    ("Pässwörd ✓ 秘密", "f0e1d2c3b4a5968778695a4b3c2d1e0f"),
    (" padded password ", "a1b2c3d4e5f60718293a4b5c6d7e8f90"),
]

derivations = []
for password, salt in CASES:
    out = derive(password, salt)
    derivations.append({
        "password": password,
        "salt": salt,
        "encryptionKey": out[:32].hex(),
        "macKey": out[32:].hex(),
        "verifier": base64.b64encode(hashlib.sha256(out[:32]).digest()).decode(),
    })

# Records sealed here, opened by the application with the first case's keys.
first = bytes.fromhex(derivations[0]["encryptionKey"]), bytes.fromhex(derivations[0]["macKey"])
plaintexts = ["", "hello", "{\"id\":\"x\",\"name\":\"Grüße – 日本\"}", "a" * 16, "b" * 1000]
records = [{"plaintext": p, "record": seal(*first, p)} for p in plaintexts]

print(json.dumps({"derivations": derivations, "records": records}, ensure_ascii=False, indent=2))
