#!/usr/bin/env python3
"""Independent check of what the vault routes sent: decrypts every encrypted value of the item
records and attachment uploads that the fake server received, and checks the records' key order.

Input (file given as argv[1]), JSON:
  {"userKey": b64, "orgKeys": {orgId: b64},
   "records": [the body text of each item POST/PUT],
   "attachments": [{"key": cipher string, "fileName": cipher string, "data": b64 file bytes,
                    "organizationId": id or null}]}
Output (stdout), JSON:
  {"records": [the compact JSON text of each record with its encrypted values replaced by the
               plain texts, key order kept],
   "keyOrderErrors": [texts], "attachments": [{"fileName": plain, "data": b64 plain bytes}]}

Only primitives that python3-cryptography 38 (Debian 12) offers are used.
Exit code 3: pyca/cryptography is not installed.
"""
import base64
import hashlib
import hmac
import json
import sys

try:
    from cryptography.hazmat.primitives import padding
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
except ImportError:
    sys.exit(3)

RECORD_KEYS = ["type", "name", "notes", "folderId", "organizationId", "collectionIds", "favorite",
               "reprompt", "fields", "tags"]
DETAIL_KEY = {1: "login", 2: "secureNote", 3: "card", 4: "identity", 5: "sshKey"}
DETAIL_KEYS = {
    "login": ["username", "password", "totp", "uris", "passwordExpiresAt"],
    "secureNote": ["type"],
    "card": ["cardholderName", "brand", "number", "expMonth", "expYear", "code"],
    "identity": ["title", "firstName", "middleName", "lastName", "address1", "address2", "address3",
                 "city", "state", "postalCode", "country", "company", "email", "phone", "ssn",
                 "username", "passportNumber", "licenseNumber"],
    "sshKey": ["privateKey", "publicKey", "keyFingerprint"],
}
ENCRYPTED_DETAILS = {"login": ["username", "password", "totp"], "card": DETAIL_KEYS["card"],
                     "identity": DETAIL_KEYS["identity"], "sshKey": DETAIL_KEYS["sshKey"]}
LINKED = 3


def unb64(s):
    return base64.b64decode(s, validate=True)


def cbc_hmac_decrypt(iv, ct, mac, key):
    enc_key, mac_key = key[:32], key[32:64]
    if not hmac.compare_digest(hmac.new(mac_key, iv + ct, hashlib.sha256).digest(), mac):
        raise ValueError("MAC mismatch")
    dec = Cipher(algorithms.AES(enc_key), modes.CBC(iv)).decryptor()
    unpadder = padding.PKCS7(128).unpadder()
    return unpadder.update(dec.update(ct) + dec.finalize()) + unpadder.finalize()


def decrypt_bytes(text, key):
    if not text.startswith("2."):
        raise ValueError("not a type-2 cipher string: " + text[:20])
    iv, ct, mac = (unb64(p) for p in text[2:].split("|"))
    if len(iv) != 16 or len(mac) != 32:
        raise ValueError("bad IV or MAC length")
    return cbc_hmac_decrypt(iv, ct, mac, key)


def decrypt(text, key):
    return None if text is None else decrypt_bytes(text, key).decode("utf-8")


def decrypt_file(data, key):
    if data[0:3] != b"\x02\x00\x10" or data[19:21] != b"\x00\x20":
        raise ValueError("not the versioned file layout")
    return cbc_hmac_decrypt(data[3:19], data[53:], data[21:53], key)


def check_order(where, obj, expected, errors):
    if list(obj.keys()) != expected:
        errors.append("%s: keys %s, expected %s" % (where, list(obj.keys()), expected))


def plain_record(record, key, errors):
    kind = DETAIL_KEY.get(record.get("type"))
    # An update ends with the revision the client last saw, a field of the request.
    seen = record.pop("lastKnownRevisionDate", None)
    check_order("record", record, RECORD_KEYS + ([kind] if kind else []), errors)
    if seen is not None:
        record["lastKnownRevisionDate"] = seen
    record["name"] = decrypt(record["name"], key)
    record["notes"] = decrypt(record["notes"], key)
    for i, field in enumerate(record["fields"]):
        check_order("fields[%d]" % i, field, ["name", "value", "type", "linkedId"], errors)
        field["name"] = decrypt(field["name"], key)
        if field["type"] != LINKED:
            field["value"] = decrypt(field["value"], key)
    if kind:
        details = record[kind]
        check_order(kind, details, DETAIL_KEYS[kind], errors)
        for name in ENCRYPTED_DETAILS.get(kind, []):
            details[name] = decrypt(details[name], key)
        if kind == "login":
            for i, uri in enumerate(details["uris"]):
                check_order("uris[%d]" % i, uri, ["uri", "match"], errors)
                uri["uri"] = decrypt(uri["uri"], key)
    return record


def main():
    with open(sys.argv[1]) as f:
        given = json.load(f)
    user_key = unb64(given["userKey"])
    org_keys = {k: unb64(v) for k, v in given.get("orgKeys", {}).items()}

    def key_for(org):
        return org_keys[org] if org else user_key

    errors = []
    records = []
    for text in given["records"]:
        record = json.loads(text)  # dicts keep the key order of the text
        plain = plain_record(record, key_for(record.get("organizationId")), errors)
        records.append(json.dumps(plain, separators=(",", ":"), ensure_ascii=False))
    attachments = []
    for a in given.get("attachments", []):
        key = key_for(a.get("organizationId"))
        file_key = decrypt_bytes(a["key"], key)
        if len(file_key) != 64:
            errors.append("attachment key of %d bytes" % len(file_key))
        attachments.append({"fileName": decrypt(a["fileName"], key),
                            "data": base64.b64encode(decrypt_file(unb64(a["data"]), file_key)).decode()})
    json.dump({"records": records, "keyOrderErrors": errors, "attachments": attachments}, sys.stdout)


if __name__ == "__main__":
    main()
