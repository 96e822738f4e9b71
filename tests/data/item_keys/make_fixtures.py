#!/usr/bin/env python3
"""Items that carry a key of their own, made and checked independently of the C++ code.

  make_fixtures.py
      Writes sync_item_keys.json (a sync answer) and expected.json (the plaintext of every item,
      the one value each item's edit changes, and the item keys). The profile and the user and
      organisation keys are those of ../sync (keys.json, sync_camel.json).

  make_fixtures.py check SENT
      SENT (JSON): {"records": [{"id": item id, "body": the record's JSON text}]}.
      For each record: unwraps the stored item's key with the user or organisation key,
      decrypts every value the record carries with it, and compares with the stored plaintext
      with the item's edit applied; "key", "passwordHistory", the login's "fido2Credentials" and
      each URI ("uri", "match", "uriChecksum") must be exactly what the server held, and a value
      stored encrypted must not come back null. Prints {"errors": [texts]}.

Items: every type, personal and organisation, each with an item key (one spelled "Key", one
record entirely in PascalCase), password history, passkeys (fido2Credentials) on the logins,
URIs with every match value 0-5, encrypted empty texts, custom fields of every kind, and
attachments whose file name and key are under the item key; plus one login without an item key.
Only primitives that python3-cryptography 38 (Debian 12) offers are used.
Exit code 3: pyca/cryptography is not installed.
"""
import base64
import hashlib
import hmac
import json
import os
import sys

try:
    from cryptography.hazmat.primitives import padding
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
except ImportError:
    sys.exit(3)

HERE = os.path.dirname(os.path.abspath(__file__))
SYNC = os.path.join(HERE, "..", "sync")
b64 = lambda b: base64.b64encode(b).decode()
unb64 = lambda s: base64.b64decode(s, validate=True)

IDENTITY = ["title", "firstName", "middleName", "lastName", "address1", "address2", "address3",
            "city", "state", "postalCode", "country", "company", "email", "phone", "ssn",
            "username", "passportNumber", "licenseNumber"]
CARD = ["cardholderName", "brand", "number", "expMonth", "expYear", "code"]
SSH = ["privateKey", "publicKey", "keyFingerprint"]
LOGIN = ["username", "password", "totp"]
PART_FIELDS = {"login": LOGIN, "card": CARD, "identity": IDENTITY, "sshKey": SSH}
TYPE_PART = {1: "login", 2: None, 3: "card", 4: "identity", 5: "sshKey"}
RECORD_KEYS = ["type", "name", "notes", "folderId", "organizationId", "collectionIds", "favorite",
               "reprompt", "fields", "tags"]


def enc_bytes(data, key):
    iv = os.urandom(16)
    padder = padding.PKCS7(128).padder()
    e = Cipher(algorithms.AES(key[:32]), modes.CBC(iv)).encryptor()
    ct = e.update(padder.update(data) + padder.finalize()) + e.finalize()
    return "2." + b64(iv) + "|" + b64(ct) + "|" + b64(hmac.new(key[32:64], iv + ct, hashlib.sha256).digest())


def enc(text, key):
    return None if text is None else enc_bytes(text.encode("utf-8"), key)


def dec_bytes(text, key):
    kind, body = text.split(".", 1)
    if kind != "2":
        raise ValueError("not a type-2 cipher string")
    iv, ct, mac = (unb64(p) for p in body.split("|"))
    if not hmac.compare_digest(hmac.new(key[32:64], iv + ct, hashlib.sha256).digest(), mac):
        raise ValueError("MAC mismatch")
    d = Cipher(algorithms.AES(key[:32]), modes.CBC(iv)).decryptor()
    unpadder = padding.PKCS7(128).unpadder()
    return unpadder.update(d.update(ct) + d.finalize()) + unpadder.finalize()


def dec(text, key):
    return None if text is None else dec_bytes(text, key).decode("utf-8")


def keys():
    with open(os.path.join(SYNC, "keys.json")) as f:
        k = json.load(f)
    return unb64(k["userKey"]), k["orgId"], unb64(k["orgKey"])


def pascal(value):
    """The same JSON with every object key in PascalCase ("ssn" becomes "SSN")."""
    if isinstance(value, dict):
        return {("SSN" if k == "ssn" else k[:1].upper() + k[1:]): pascal(v) for k, v in value.items()}
    if isinstance(value, list):
        return [pascal(v) for v in value]
    return value


def make():
    user_key, org_id, org_key = keys()
    with open(os.path.join(SYNC, "sync_camel.json")) as f:
        profile = json.load(f)["profile"]
    edits = {1: ("login", "password", "Nëw pässword ✓"), 2: (None, "notes", "Edited note"),
             3: ("card", "code", "999"), 4: ("identity", "phone", "+1 555 0100"),
             5: ("sshKey", "keyFingerprint", "SHA256:edited")}
    ciphers, expected = [], []
    specs = [(t, org) for org in (None, org_id) for t in (1, 2, 3, 4, 5)] + [(1, "no-item-key")]
    for n, (ctype, org) in enumerate(specs):
        own_key = org != "no-item-key"
        org = None if org == "no-item-key" else org
        outer = org_key if org else user_key
        item_key = os.urandom(64) if own_key else None
        key = item_key or outer
        cid = "ik-%02d-%s" % (n, "org" if org else "user")
        who = "Org" if org else "Personal"
        plain = {"name": "%s %s ключ" % (who, ["login", "note", "card", "identity", "ssh"][ctype - 1]),
                 "notes": "" if ctype == 3 else "Notes of %s\nline 2" % cid}
        c = {"object": "cipherDetails", "id": cid, "type": ctype, "organizationId": org,
             "folderId": None, "collectionIds": [], "favorite": n % 2 == 0, "reprompt": 0,
             "revisionDate": "2024-08-%02dT09:00:00.000Z" % (n + 1), "deletedDate": None,
             "creationDate": "2024-01-01T00:00:00.000Z", "tags": [], "edit": True,
             "viewPassword": True, "login": None, "card": None, "identity": None, "sshKey": None,
             "secureNote": None, "name": enc(plain["name"], key), "notes": enc(plain["notes"], key),
             "passwordHistory": [
                 {"password": enc("old-%d" % n, key), "lastUsedDate": "2024-02-0%dT08:00:00.000Z" % (1 + n % 9)},
                 {"password": enc("older-%d" % n, key), "lastUsedDate": "2023-12-31T23:59:59.999Z"}]}
        if own_key:
            c["key"] = enc_bytes(item_key, outer)
        fields = [{"type": 0, "name": "Text", "value": "text %d" % n, "linkedId": None},
                  {"type": 1, "name": "Hidden", "value": "", "linkedId": None},
                  {"type": 2, "name": "Flag", "value": "true", "linkedId": None},
                  {"type": 3, "name": "Linked", "value": None, "linkedId": 100}]
        c["fields"] = [{**f, "name": enc(f["name"], key),
                        "value": f["value"] if f["type"] == 3 else enc(f["value"], key)} for f in fields]
        part = TYPE_PART[ctype]
        details = None
        if ctype == 1:
            uris = ["https://m%d.example.com/login" % m for m in range(6)]
            details = {"username": "alice%d@example.com" % n, "password": "P@ss-%d-ß" % n, "totp": ""}
            c["login"] = {k: enc(v, key) for k, v in details.items()}
            c["login"]["uris"] = [{"uri": enc(u, key), "match": m} for m, u in enumerate(uris)]
            c["login"]["uris"][0]["uriChecksum"] = enc(b64(hashlib.sha256(uris[0].encode()).digest()), key)
            c["login"]["passwordRevisionDate"] = "2024-03-03T03:03:03.333Z"
            c["login"]["passwordExpiresAt"] = None
            c["login"]["fido2Credentials"] = [{
                "credentialId": enc("b0e8c1a2-5a5e-4c1c-9d0e-%012d" % n, key), "keyType": enc("public-key", key),
                "keyAlgorithm": enc("ECDSA", key), "keyCurve": enc("P-256", key),
                "keyValue": enc(b64(os.urandom(138)), key), "rpId": enc("example.com", key),
                "userHandle": enc(b64(os.urandom(16)), key), "userName": enc("alice", key),
                "counter": enc("7", key), "rpName": enc("Example", key),
                "userDisplayName": enc("Alice", key), "discoverable": enc("true", key),
                "creationDate": "2024-04-04T04:04:04.444Z"}]
            details = {**details, "uris": uris}
        elif ctype == 2:
            c["secureNote"] = {"type": 0}
        elif ctype == 3:
            details = {"cardholderName": "Holder %d" % n, "brand": "Visa", "number": "4111111111111111",
                       "expMonth": "7", "expYear": "2031", "code": "123"}
        elif ctype == 4:
            details = {k: "%s-%d ü" % (k, n) for k in IDENTITY}
            details["middleName"] = None
            details["address3"] = ""
        elif ctype == 5:
            details = {"privateKey": "-----BEGIN OPENSSH PRIVATE KEY-----\nk%d\n-----END OPENSSH PRIVATE KEY-----\n" % n,
                       "publicKey": "ssh-ed25519 AAAAC3Nz%d me@host" % n, "keyFingerprint": "SHA256:fp%d" % n}
        if part and ctype != 1:
            c[part] = {k: enc(v, key) for k, v in details.items()}
        attachments = []
        if ctype in (1, 2) and own_key:
            att_key = os.urandom(64)
            c["attachments"] = [{"id": "att-%s" % cid, "fileName": enc("scan %d.pdf" % n, key),
                                 "key": enc_bytes(att_key, key), "size": "2048", "sizeName": "2 KB",
                                 "url": "https://files.example/att-%s" % cid, "object": "attachment"}]
            attachments = [{"id": "att-%s" % cid, "fileName": "scan %d.pdf" % n, "size": 2048,
                            "sizeName": "2 KB", "keyBytes": b64(att_key)}]
        else:
            c["attachments"] = None
        if n == 8:  # the organisation card spells its key as .NET servers do
            c["Key"] = c.pop("key")
        if n == 9:  # the organisation SSH key arrives entirely in PascalCase
            c = pascal(c)
        ciphers.append(c)
        edit_part, edit_field, edit_value = edits[ctype]
        expected.append({"id": cid, "type": ctype, "organizationId": org,
                         "itemKey": b64(item_key) if item_key else None,
                         "name": plain["name"], "notes": plain["notes"], "fields": fields,
                         "login": None, "card": None, "identity": None, "sshKey": None,
                         **({part: details} if part else {}), "attachments": attachments,
                         "edit": {"part": edit_part, "field": edit_field, "value": edit_value}})
    answer = {"object": "sync", "profile": profile, "folders": [], "collections": [],
              "ciphers": ciphers, "domains": None, "policies": [], "sends": []}
    with open(os.path.join(HERE, "sync_item_keys.json"), "w") as f:
        json.dump(answer, f, indent=1, ensure_ascii=False)
        f.write("\n")
    with open(os.path.join(HERE, "expected.json"), "w") as f:
        json.dump({"items": expected}, f, indent=1, ensure_ascii=False)
        f.write("\n")


def lookup(obj, key):
    """A stored value under its camelCase or PascalCase spelling."""
    if not isinstance(obj, dict):
        return None
    for k in (key, key[:1].upper() + key[1:], "SSN" if key == "ssn" else None):
        if k is not None and obj.get(k) is not None:
            return obj[k]
    return None


def check(path):
    user_key, org_id, org_key = keys()
    with open(os.path.join(HERE, "sync_item_keys.json")) as f:
        stored = {lookup(c, "id"): c for c in json.load(f)["ciphers"]}
    with open(os.path.join(HERE, "expected.json")) as f:
        expected = {e["id"]: e for e in json.load(f)["items"]}
    with open(path) as f:
        sent = json.load(f)["records"]
    errors = []
    for entry in sent:
        cid, body = entry["id"], json.loads(entry["body"])
        err = lambda text: errors.append("%s: %s" % (cid, text))
        was, exp = stored[cid], expected[cid]
        outer = org_key if lookup(was, "organizationId") else user_key
        stored_key = lookup(was, "key")
        key = dec_bytes(stored_key, outer) if stored_key else outer
        if list(body)[:len(RECORD_KEYS)] != RECORD_KEYS:
            err("key order %s" % list(body))
        if body.get("key") != stored_key:
            err("item key not sent back as stored")
        if body.get("passwordHistory") != lookup(was, "passwordHistory"):
            err("password history changed")
        if body.get("organizationId") != exp["organizationId"]:
            err("organisation changed")

        edit = exp["edit"]

        def want(part, field, value):
            if edit["part"] == part and edit["field"] == field:
                return edit["value"]
            return value

        def same(label, sent_value, stored_value, plain):
            if stored_value is not None and sent_value is None:
                err("%s: a stored value came back null" % label)
                return
            try:
                got = dec(sent_value, key)
            except Exception as e:  # noqa: BLE001 - any failure is a finding
                err("%s: does not decrypt with the item key (%s)" % (label, e))
                return
            if got != plain:
                err("%s: %r instead of %r" % (label, got, plain))

        same("name", body.get("name"), lookup(was, "name"), exp["name"])
        same("notes", body.get("notes"), lookup(was, "notes"), want(None, "notes", exp["notes"]))
        fields_sent = body.get("fields") or []
        if len(fields_sent) != len(exp["fields"]):
            err("fields: %d instead of %d" % (len(fields_sent), len(exp["fields"])))
        for i, (f, e) in enumerate(zip(fields_sent, exp["fields"])):
            w = lookup(was, "fields")[i]
            same("fields[%d].name" % i, f.get("name"), lookup(w, "name"), e["name"])
            if e["type"] == 3:
                if f.get("value") != e["value"] or f.get("linkedId") != e["linkedId"]:
                    err("fields[%d]: linked field changed" % i)
            else:
                same("fields[%d].value" % i, f.get("value"), lookup(w, "value"), e["value"])
            if f.get("type") != e["type"]:
                err("fields[%d]: type changed" % i)
        part = TYPE_PART[exp["type"]]
        if part:
            sent_part, was_part = body.get(part) or {}, lookup(was, part)
            for field in PART_FIELDS[part]:
                same("%s.%s" % (part, field), sent_part.get(field), lookup(was_part, field),
                     want(part, field, exp[part][field]))
        if part == "login":
            if sent_part.get("fido2Credentials") != lookup(was_part, "fido2Credentials"):
                err("login.fido2Credentials changed")
            sent_uris, was_uris = sent_part.get("uris") or [], lookup(was_part, "uris")
            if len(sent_uris) != len(was_uris):
                err("login.uris: %d instead of %d" % (len(sent_uris), len(was_uris)))
            for i, (u, w) in enumerate(zip(sent_uris, was_uris)):
                for k in ("uri", "match", "uriChecksum"):
                    if u.get(k) != lookup(w, k):
                        err("login.uris[%d].%s: %r instead of %r" % (i, k, u.get(k), lookup(w, k)))
        elif exp["type"] == 2 and body.get("secureNote") != {"type": 0}:
            err("secureNote part")
    print(json.dumps({"errors": errors}, ensure_ascii=False))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "check":
        check(sys.argv[2])
    else:
        make()
