#!/usr/bin/env python3
"""Independent test vectors for the vault cryptography, made with pyca/cryptography.

Writes vectors.json next to this script. Run again only to replace the fixtures:
    python3 tests/data/crypto/make_vectors.py
"""
import base64
import hashlib
import hmac
import json
import os

from cryptography.hazmat.primitives import hashes, padding, serialization
from cryptography.hazmat.primitives.asymmetric import padding as apad, rsa
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def b64(b):
    return base64.b64encode(b).decode()


def hkdf_expand32(prk, info):
    # RFC 5869 Expand, one block: T(1) = HMAC(PRK, info || 0x01)
    return hmac.new(prk, info + b"\x01", hashlib.sha256).digest()


def cbc_raw(key, iv, data):
    enc = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return enc.update(data) + enc.finalize()


def pkcs7(data):
    p = padding.PKCS7(128).padder()
    return p.update(data) + p.finalize()


def mac(key, iv, ct):
    return hmac.new(key, iv + ct, hashlib.sha256).digest()


def enc_parts(plain, enc_key, mac_key, pad=True):
    iv = os.urandom(16)
    ct = cbc_raw(enc_key, iv, pkcs7(plain) if pad else plain)
    return iv, ct, mac(mac_key, iv, ct)


def enc2(plain, enc_key, mac_key, pad=True, prefix="2."):
    iv, ct, m = enc_parts(plain, enc_key, mac_key, pad)
    return prefix + b64(iv) + "|" + b64(ct) + "|" + b64(m)


def main():
    out = {}
    master = os.urandom(32)
    wrong_master = os.urandom(32)
    s_enc, s_mac = hkdf_expand32(master, b"enc"), hkdf_expand32(master, b"mac")
    user_key = os.urandom(64)
    u_enc, u_mac = user_key[:32], user_key[32:]
    out["masterKey"] = b64(master)
    out["wrongMasterKey"] = b64(wrong_master)
    out["stretchedEncKey"] = b64(s_enc)
    out["stretchedMacKey"] = b64(s_mac)
    out["userKey"] = b64(user_key)
    out["protectedUserKey"] = enc2(user_key, s_enc, s_mac)
    # A longer user key: bytes past 64 are ignored.
    out["protectedUserKey80"] = enc2(user_key + os.urandom(16), s_enc, s_mac)
    out["protectedShortUserKey"] = enc2(os.urandom(32), s_enc, s_mac)

    texts = ["hello", "", "Grüße, ✓ 🔐 – ünïcödé", "x" * 16, "a longer secret value " * 20]
    out["strings"] = [{"plain": t, "cipher": enc2(t.encode(), u_enc, u_mac)} for t in texts]
    iv, ct, m = enc_parts(b"prefix variants", u_enc, u_mac)
    out["prefixVariants"] = {
        "plain": "prefix variants",
        "type0": b64(iv) + "|" + b64(ct) + "|" + b64(m),
        "type12": "12." + b64(iv) + "|" + b64(ct) + "|" + b64(m),
        "fourParts": "2." + b64(iv) + "|" + b64(ct) + "|" + b64(m) + "|" + b64(b"extra"),
        "twoParts": "2." + b64(iv) + "|" + b64(ct),
    }
    out["invalidUtf8"] = enc2(b"\xff\xfe bad", u_enc, u_mac)

    # Values whose padding only the last byte decides, and values with bad last bytes.
    def raw_block_value(last_byte):
        block = os.urandom(15) + bytes([last_byte])
        return block
    out["padding"] = {
        "lastByte4": {"plainBlock": b64(raw_block_value(4)), "cipher": None},
        "lastByte0": enc2(raw_block_value(0), u_enc, u_mac, pad=False),
        "lastByte17": enc2(raw_block_value(17), u_enc, u_mac, pad=False),
        "emptyCiphertext": "2." + b64(os.urandom(16)) + "||" + b64(mac(u_mac, b"\0" * 16, b"")),
    }
    blk = base64.b64decode(out["padding"]["lastByte4"]["plainBlock"])
    out["padding"]["lastByte4"]["cipher"] = enc2(blk, u_enc, u_mac, pad=False)
    iv0 = os.urandom(16)
    out["padding"]["emptyCiphertext"] = "2." + b64(iv0) + "||" + b64(mac(u_mac, iv0, b""))

    # RSA key of the account, its private key under the user key, organisation keys.
    priv = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    pkcs8 = priv.private_bytes(serialization.Encoding.DER, serialization.PrivateFormat.PKCS8,
                               serialization.NoEncryption())
    spki = priv.public_key().public_bytes(serialization.Encoding.DER,
                                          serialization.PublicFormat.SubjectPublicKeyInfo)
    out["rsaPrivateKeyPkcs8"] = b64(pkcs8)
    out["rsaPublicKeySpki"] = b64(spki)
    out["encryptedPrivateKey"] = enc2(pkcs8, u_enc, u_mac)
    out["encryptedNotAKey"] = enc2(b"\x30\x03\x02\x01\x00", u_enc, u_mac)
    oaep = apad.OAEP(mgf=apad.MGF1(algorithm=hashes.SHA1()), algorithm=hashes.SHA1(), label=None)
    org_key = os.urandom(64)
    org_key_long = os.urandom(80)
    out["orgKeys"] = [
        {"id": "org-a", "key": b64(org_key), "encryptedKey": "4." + b64(priv.public_key().encrypt(org_key, oaep))},
        {"id": "org-long", "key": b64(org_key_long), "encryptedKey": "4." + b64(priv.public_key().encrypt(org_key_long, oaep))},
        {"id": "org-short", "key": None, "encryptedKey": "4." + b64(priv.public_key().encrypt(os.urandom(32), oaep))},
        {"id": "org-type2", "key": None, "encryptedKey": enc2(os.urandom(64), u_enc, u_mac)},
        {"id": "org-garbage", "key": None, "encryptedKey": "4." + b64(os.urandom(256))},
        {"id": "org-empty", "key": None, "encryptedKey": ""},
    ]
    out["orgStrings"] = [{"org": "org-a", "plain": t, "cipher": enc2(t.encode(), org_key[:32], org_key[32:64])}
                         for t in ["org secret", ""]]
    out["orgStringLongKey"] = {"org": "org-long", "plain": "long key",
                               "cipher": enc2(b"long key", org_key_long[:32], org_key_long[32:64])}

    # Attachments in every layout we read.
    att_key = os.urandom(64)
    a_enc, a_mac = att_key[:32], att_key[32:]
    content = os.urandom(1000) + "attachment ✓".encode()
    iv, ct, m = enc_parts(content, a_enc, a_mac)
    out["attachment"] = {
        "key": b64(att_key),
        "plain": b64(content),
        "encryptedKey": enc2(att_key, u_enc, u_mac),
        "encryptedKeyOrg": enc2(att_key, org_key[:32], org_key[32:64]),
        "versioned": b64(b"\x02\x00\x10" + iv + b"\x00\x20" + m + ct),
        "legacy": b64(iv + ct + m),
        "common": b64(b"\x02" + iv + m + ct),
    }
    ivx = b"\x02" + os.urandom(15)
    ctx = cbc_raw(a_enc, ivx, pkcs7(b"legacy with 0x02 IV " * 3))
    out["attachment"]["legacyIvStartsWith2"] = b64(ivx + ctx + mac(a_mac, ivx, ctx))
    ive = os.urandom(16)
    cte = cbc_raw(a_enc, ive, pkcs7(b""))
    out["attachment"]["emptyVersioned"] = b64(b"\x02\x00\x10" + ive + b"\x00\x20" + mac(a_mac, ive, cte) + cte)

    # A small raw vault for the worker/UI comparison: every type, PascalCase spellings,
    # organisation items with and without a held key, and undecryptable values.
    def e(t):
        return enc2(t.encode(), u_enc, u_mac)

    def eo(t):
        return enc2(t.encode(), org_key[:32], org_key[32:64])

    bad_mac = e("tampered")
    bad_mac = bad_mac[:-6] + ("AAAA" if bad_mac[-6:-2] != "AAAA" else "BBBB") + bad_mac[-2:]
    items = [
        {"id": "i-login", "type": 1, "name": e("Mail"), "notes": e("some notes"),
         "login": {"username": e("me@example.com"), "password": e("pw ✓"), "totp": e("JBSWY3DPEHPK3PXP"),
                   "uris": [{"uri": e("https://mail.example")}, {"uri": e("")}, {"uri": None},
                            {"uri": e("ssh://host")}],
                   "passwordExpiresAt": "2030-01-01T00:00:00Z"},
         "fields": [{"name": e("pin"), "value": e("1234"), "type": 1},
                    {"name": e("link"), "value": "raw-linked", "type": 3, "linkedId": 100},
                    {"name": e("flag"), "value": e("true"), "type": 2}],
         "attachments": [{"id": "a1", "fileName": e("doc.pdf"), "key": enc2(att_key, u_enc, u_mac),
                          "size": "1234", "sizeName": "1.2 KB", "url": "https://x/a1"},
                         {"id": "a2", "fileName": bad_mac, "size": 5}],
         "tags": ["work", "mail"]},
        {"Id": "i-pascal", "Type": 1, "Name": e("Pascal"), "Login": {"Username": e("P"), "Password": e(""),
                                                                     "Uris": [{"Uri": e("")}]},
         "Fields": [{"Name": e("n"), "Value": e("v"), "Type": 0}]},
        {"id": "i-note", "type": 2, "name": e("Note"), "notes": e("note body")},
        {"id": "i-card", "type": 3, "name": e("Visa"),
         "card": {"cardholderName": e("A B"), "brand": e("Visa"), "number": e("4111111111111111"),
                  "expMonth": e("12"), "expYear": e("2030"), "code": e("123")}},
        {"id": "i-identity", "type": 4, "name": e("Me"),
         "identity": {k: e(k + " value") for k in [
             "title", "firstName", "middleName", "lastName", "address1", "address2", "address3", "city",
             "state", "postalCode", "country", "company", "email", "phone", "ssn", "username",
             "passportNumber", "licenseNumber"]}},
        {"id": "i-ssh", "type": 5, "name": e("Server"),
         "sshKey": {"privateKey": e("-----BEGIN OPENSSH PRIVATE KEY-----"), "publicKey": e("ssh-ed25519 AAAA"),
                    "keyFingerprint": e("SHA256:abc")}},
        {"id": "i-org", "type": 1, "organizationId": "org-a", "name": eo("Org login"),
         "login": {"username": eo("orguser"), "password": eo("orgpw"), "uris": [{"uri": eo("https://org")}]},
         "attachments": [{"id": "a3", "fileName": eo("org.txt"), "key": enc2(att_key, org_key[:32], org_key[32:64])}]},
        {"id": "i-org-unknown", "type": 2, "organizationId": "org-missing", "name": e("Falls back to user key")},
        {"id": "i-bad", "type": 1, "name": bad_mac, "notes": "4." + b64(b"rsa"),
         "login": {"username": "2." + b64(os.urandom(16)) + "|" + b64(os.urandom(16)),
                   "password": out["padding"]["lastByte0"], "totp": "X.abc|def|ghi"}},
        {"id": "i-badfield", "type": 1, "name": e("Broken field"), "fields": ["not an object"]},
        {"id": "i-badtype", "type": 1, "name": e("Broken type"), "fields": [{"name": e("n"), "type": "1"}]},
        {"id": "i-badlogin", "type": 1, "name": e("Broken login"), "login": "not an object"},
    ]
    out["items"] = items

    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "vectors.json")
    with open(path, "w") as f:
        json.dump(out, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
