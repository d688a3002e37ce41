#!/usr/bin/env python3
"""Decrypts a keyed database file by the page layout alone, with the cryptography package's AES.

usage: page_codec_oracle.py ENCRYPTED KEYHEX PLAIN_OUT
Prints one line per page: its number, "ok" or "bad" (MAC), and its nonce; writes the decrypted
pages to PLAIN_OUT, which the sqlite3 CLI can then read.
"""
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def ecb(key, data):
    encryptor = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    return encryptor.update(data) + encryptor.finalize()


def cbc_last_block(key, iv, data):
    encryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return (encryptor.update(data) + encryptor.finalize())[-16:]


# FIPS-197 appendix C.1 first: the cipher under test is AES-128 itself.
assert ecb(bytes(range(16)), bytes.fromhex("00112233445566778899aabbccddeeff")).hex() == "69c4e0d86a7b0430d8cdb78070b4c55a"

path, key_hex, plain_path = sys.argv[1:4]
given = bytes.fromhex(key_hex)
key = (given * 16)[:16]
data = open(path, "rb").read()
page_size = int.from_bytes(data[16:18], "big")
page_size = 65536 if page_size == 1 else page_size
reserve = data[20]
usable = page_size - reserve
print("page_size", page_size, "reserve", reserve)
plain = bytearray()
for number in range(1, len(data) // page_size + 1):
    page = data[(number - 1) * page_size:number * page_size]
    nonce = page[usable + 16:usable + 32]
    counter = int.from_bytes(nonce[4:6], "little")
    blocks = b"".join(nonce[:4] + ((counter + i) % 65536).to_bytes(2, "little") + nonce[6:]
                      for i in range((usable + 16) // 16))
    keystream = ecb(key, blocks)
    clear = bytearray(a ^ b for a, b in zip(page[:usable + 16], keystream))
    if number == 1:
        clear[16:24] = page[16:24]
    mac = cbc_last_block(key, keystream[:16], bytes(clear[:usable]))
    print(number, "ok" if mac == bytes(clear[usable:usable + 16]) else "bad", nonce.hex())
    plain += clear + page[usable + 16:]
open(plain_path, "wb").write(plain)
