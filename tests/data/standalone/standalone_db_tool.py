#!/usr/bin/env python3
"""Reads and writes local vault database records independently of the application.

  standalone_db_tool.py read  DB ENC_KEY_HEX MAC_KEY_HEX       -> JSON {"items": [...], "folders": [...]}
  standalone_db_tool.py write DB ENC_KEY_HEX MAC_KEY_HEX JSON   (JSON: {"items": [...], "folders": [...]})

Records are base64(IV) | base64(AES-256-CBC/PKCS#7) | base64(HMAC-SHA256(IV || ciphertext)).
The MAC is checked before anything is decrypted. Uses only primitives of cryptography 38.
"""
import base64
import datetime
import hashlib
import hmac
import json
import os
import sqlite3
import sys

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def open_record(enc_key, mac_key, record):
    parts = record.split("|")
    if len(parts) != 3:
        raise ValueError("Invalid blob format")
    iv, ct, mac = (base64.b64decode(p, validate=True) for p in parts)
    expected = hmac.new(mac_key, iv + ct, hashlib.sha256).digest()
    if not hmac.compare_digest(expected, mac):
        raise ValueError("HMAC verification failed")
    decryptor = Cipher(algorithms.AES(enc_key), modes.CBC(iv)).decryptor()
    padded = decryptor.update(ct) + decryptor.finalize()
    unpadder = padding.PKCS7(128).unpadder()
    return (unpadder.update(padded) + unpadder.finalize()).decode("utf-8")


def seal(enc_key, mac_key, plaintext):
    iv = os.urandom(16)
    padder = padding.PKCS7(128).padder()
    data = padder.update(plaintext.encode("utf-8")) + padder.finalize()
    encryptor = Cipher(algorithms.AES(enc_key), modes.CBC(iv)).encryptor()
    ct = encryptor.update(data) + encryptor.finalize()
    mac = hmac.new(mac_key, iv + ct, hashlib.sha256).digest()
    return "|".join(base64.b64encode(x).decode() for x in (iv, ct, mac))


def main():
    command, path, enc_hex, mac_hex = sys.argv[1:5]
    enc_key, mac_key = bytes.fromhex(enc_hex), bytes.fromhex(mac_hex)
    db = sqlite3.connect(path)
    if command == "read":
        items = [json.loads(open_record(enc_key, mac_key, r[0]))
                 for r in db.execute("SELECT enc_json FROM items ORDER BY updated_at DESC")]
        folders = [json.loads(open_record(enc_key, mac_key, r[0])) for r in db.execute("SELECT enc_json FROM folders")]
        print(json.dumps({"items": items, "folders": folders}, ensure_ascii=False))
    elif command == "write":
        data = json.loads(sys.argv[5])
        for item in data.get("items", []):
            now = datetime.datetime.now().isoformat(timespec="microseconds")
            db.execute("INSERT OR REPLACE INTO items (id, enc_json, updated_at, type, folder_id, favorite, "
                       "name_lower, meta_ready) VALUES (?, ?, ?, ?, ?, ?, NULL, 1)",
                       (item["id"], seal(enc_key, mac_key, json.dumps(item)), now, item["type"],
                        item.get("folderId"), 1 if item.get("favorite") else 0))
        for folder in data.get("folders", []):
            db.execute("INSERT OR REPLACE INTO folders (id, enc_json) VALUES (?, ?)",
                       (folder["id"], seal(enc_key, mac_key, json.dumps(folder))))
        db.commit()
    else:
        sys.exit("unknown command")


if __name__ == "__main__":
    main()
