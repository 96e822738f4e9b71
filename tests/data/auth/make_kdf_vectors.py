#!/usr/bin/env python3
"""Independent master-key and password-hash vectors for the sign-in tests.

Run from this directory: python3 make_kdf_vectors.py > kdf_vectors.json
Needs the Python `cryptography` package (Argon2id needs version 44 or later).
"""
import base64
import hashlib
import hmac
import json
import os

from cryptography.hazmat.primitives import hashes, padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.kdf.hkdf import HKDFExpand
from cryptography.hazmat.primitives.kdf.argon2 import Argon2id
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC


def pbkdf2(password: bytes, salt: bytes, iterations: int, length: int) -> bytes:
    return PBKDF2HMAC(algorithm=hashes.SHA256(), length=length, salt=salt,
                      iterations=iterations).derive(password)


def master_key(case: dict) -> bytes:
    email = case["email"].strip().lower().encode("utf-8")
    password = case["password"].encode("utf-8")
    if case["kdf"] == 0:
        return pbkdf2(password, email, case["kdfIterations"], 32)
    memory_mib = case["kdfMemory"] if case["kdfMemory"] is not None else 64
    lanes = case["kdfParallelism"] if case["kdfParallelism"] is not None else 4
    # The salt standard servers' accounts use: SHA-256 of the normalised e-mail.
    salt = hashlib.sha256(email).digest()
    return Argon2id(salt=salt, length=32, iterations=case["kdfIterations"], lanes=lanes,
                    memory_cost=memory_mib * 1024).derive(password)


def protect_user_key(key: bytes, user_key: bytes) -> str:
    """The protected user key: a type-2 cipher string under the stretched master key."""
    enc = HKDFExpand(algorithm=hashes.SHA256(), length=32, info=b"enc").derive(key)
    mac_key = HKDFExpand(algorithm=hashes.SHA256(), length=32, info=b"mac").derive(key)
    iv = os.urandom(16)
    padder = padding.PKCS7(128).padder()
    padded = padder.update(user_key) + padder.finalize()
    encryptor = Cipher(algorithms.AES(enc), modes.CBC(iv)).encryptor()
    ct = encryptor.update(padded) + encryptor.finalize()
    mac = hmac.new(mac_key, iv + ct, hashlib.sha256).digest()
    return "2." + "|".join(base64.b64encode(x).decode() for x in (iv, ct, mac))


CASES = [
    {"email": "  Alice@Example.COM ", "password": "correct horse battery staple", "kdf": 0,
     "kdfIterations": 600000, "kdfMemory": None, "kdfParallelism": None},
    {"email": "bob@example.org", "password": " Pässwörd ✓ with spaces ", "kdf": 0,
     "kdfIterations": 5000, "kdfMemory": None, "kdfParallelism": None},
    {"email": "Carol@Example.net", "password": "argon-secret", "kdf": 1,
     "kdfIterations": 3, "kdfMemory": None, "kdfParallelism": None},
    {"email": "dave@example.net", "password": "ärgon ✓", "kdf": 1,
     "kdfIterations": 2, "kdfMemory": 32, "kdfParallelism": 2},
]

out = []
for case in CASES:
    key = master_key(case)
    password_hash = pbkdf2(key, case["password"].encode("utf-8"), 1, 32)
    out.append(dict(case,
                    normalizedEmail=case["email"].strip().lower(),
                    masterKey=base64.b64encode(key).decode(),
                    passwordHash=base64.b64encode(password_hash).decode(),
                    protectedUserKey=protect_user_key(key, os.urandom(64))))
print(json.dumps(out, indent=2, ensure_ascii=False))
