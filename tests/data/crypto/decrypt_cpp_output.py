#!/usr/bin/env python3
"""Decrypts what the C++ side encrypted, independently, and prints the results as JSON.

Input (file given as argv[1]): the keys and values written by tst_python_interop.
Only primitives that python3-cryptography 38 (Debian 12) offers are used.
Exit code 3: pyca/cryptography is not installed.
"""
import base64
import hashlib
import hmac
import json
import sys

try:
    from cryptography.hazmat.primitives import hashes, padding, serialization
    from cryptography.hazmat.primitives.asymmetric import padding as apad
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
except ImportError:
    sys.exit(3)


def unb64(s):
    return base64.b64decode(s, validate=True)


def cbc_hmac_decrypt(iv, ct, mac, key):
    enc_key, mac_key = key[:32], key[32:64]
    if not hmac.compare_digest(hmac.new(mac_key, iv + ct, hashlib.sha256).digest(), mac):
        raise ValueError("mac")
    dec = Cipher(algorithms.AES(enc_key), modes.CBC(iv)).decryptor()
    unpadder = padding.PKCS7(128).unpadder()
    return unpadder.update(dec.update(ct) + dec.finalize()) + unpadder.finalize()


def decrypt_cipher_string(text, key):
    assert text.startswith("2."), text
    iv, ct, mac = (unb64(p) for p in text[2:].split("|"))
    assert len(iv) == 16 and len(mac) == 32
    return cbc_hmac_decrypt(iv, ct, mac, key)


def decrypt_file(data, key):
    assert data[0:3] == b"\x02\x00\x10" and data[19:21] == b"\x00\x20", data[:21]
    return cbc_hmac_decrypt(data[3:19], data[53:], data[21:53], key)


def main():
    with open(sys.argv[1]) as f:
        given = json.load(f)
    user_key = unb64(given["userKey"])
    org_key = unb64(given["orgKey"])
    private_key = serialization.load_der_private_key(unb64(given["rsaPrivateKeyPkcs8"]), password=None)
    oaep = apad.OAEP(mgf=apad.MGF1(algorithm=hashes.SHA1()), algorithm=hashes.SHA1(), label=None)
    out = {
        "strings": [decrypt_cipher_string(c, user_key).decode("utf-8") for c in given["strings"]],
        "orgStrings": [decrypt_cipher_string(c, org_key).decode("utf-8") for c in given["orgStrings"]],
        "attachmentKey": base64.b64encode(decrypt_cipher_string(given["encryptedAttachmentKey"], user_key)).decode(),
        "attachment": base64.b64encode(decrypt_file(unb64(given["attachmentFile"]),
                                                    unb64(given["attachmentKey"]))).decode(),
        "wrappedUserKey": base64.b64encode(private_key.decrypt(unb64(given["wrappedUserKey"]), oaep)).decode(),
    }
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
