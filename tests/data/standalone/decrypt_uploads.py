#!/usr/bin/env python3
"""Decrypts cipher strings with the user key of a server account, independently of the app.

Reads {"email", "password", "kdfIterations", "protectedUserKey", "values": [cipher strings]}
on stdin and prints the list of plaintexts (null for a value that fails its MAC) as JSON.
Uses only primitives that python3-cryptography 38 has.
"""
import base64
import hashlib
import hmac
import json
import sys

from cryptography.hazmat.primitives import hashes, padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.kdf.hkdf import HKDFExpand


def expand(key, info):
    return HKDFExpand(algorithm=hashes.SHA256(), length=32, info=info).derive(key)


def open_type2(text, enc, mac):
    kind, rest = text.split(".", 1)
    if kind != "2":
        return None
    iv, ciphertext, tag = (base64.b64decode(part) for part in rest.split("|"))
    if not hmac.compare_digest(hmac.new(mac, iv + ciphertext, hashlib.sha256).digest(), tag):
        return None
    decryptor = Cipher(algorithms.AES(enc), modes.CBC(iv)).decryptor()
    padded = decryptor.update(ciphertext) + decryptor.finalize()
    unpadder = padding.PKCS7(128).unpadder()
    return unpadder.update(padded) + unpadder.finalize()


def main():
    request = json.load(sys.stdin)
    master = hashlib.pbkdf2_hmac("sha256", request["password"].encode(), request["email"].encode(),
                                 request["kdfIterations"], 32)
    user_key = open_type2(request["protectedUserKey"], expand(master, b"enc"), expand(master, b"mac"))
    enc, mac = user_key[:32], user_key[32:]
    out = []
    for value in request["values"]:
        plain = open_type2(value, enc, mac)
        out.append(None if plain is None else plain.decode("utf-8"))
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
