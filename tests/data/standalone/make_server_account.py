#!/usr/bin/env python3
"""Makes server_account.json: a server account (PBKDF2 sign-in) for the migration tests.

The master key is PBKDF2-HMAC-SHA256(password, e-mail, iterations); the sign-in hash is
PBKDF2-HMAC-SHA256(master key, password, 1); the protected user key is a type-2 cipher string
of 64 random bytes under the master key stretched with HKDF-Expand ("enc", "mac").
Run: python3 make_server_account.py > server_account.json
"""
import base64
import hashlib
import hmac
import json
import os

from cryptography.hazmat.primitives import hashes, padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.kdf.hkdf import HKDFExpand

EMAIL = "migrate@example.com"
PASSWORD = "server master password"
ITERATIONS = 5000


def b64(data):
    return base64.b64encode(data).decode()


def expand(key, info):
    return HKDFExpand(algorithm=hashes.SHA256(), length=32, info=info).derive(key)


def main():
    master = hashlib.pbkdf2_hmac("sha256", PASSWORD.encode(), EMAIL.encode(), ITERATIONS, 32)
    password_hash = hashlib.pbkdf2_hmac("sha256", master, PASSWORD.encode(), 1, 32)
    enc, mac = expand(master, b"enc"), expand(master, b"mac")
    user_key = os.urandom(64)
    iv = os.urandom(16)
    padder = padding.PKCS7(128).padder()
    plain = padder.update(user_key) + padder.finalize()
    encryptor = Cipher(algorithms.AES(enc), modes.CBC(iv)).encryptor()
    ciphertext = encryptor.update(plain) + encryptor.finalize()
    tag = hmac.new(mac, iv + ciphertext, hashlib.sha256).digest()
    print(json.dumps({
        "email": EMAIL,
        "password": PASSWORD,
        "kdfIterations": ITERATIONS,
        "passwordHash": b64(password_hash),
        "protectedUserKey": "2." + b64(iv) + "|" + b64(ciphertext) + "|" + b64(tag),
    }, indent=2))


if __name__ == "__main__":
    main()
