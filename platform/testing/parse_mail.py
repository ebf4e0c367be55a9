#!/usr/bin/python3
"""Parses a received message with Python's email package for the mail tests.

Usage: parse_mail.py message.eml outdir. Prints one field a line, "name<TAB>value", values as
Python decodes them (UTF-8); the body parts' texts go to outdir/body-N.txt and every attachment's
decoded bytes to outdir/attachment-N.bin, with a line "attachment<TAB>N<TAB>filename<TAB>type".
"""
import email
import email.policy
import os
import sys

path, outdir = sys.argv[1], sys.argv[2]
os.makedirs(outdir, exist_ok=True)
with open(path, "rb") as f:
    message = email.message_from_binary_file(f, policy=email.policy.default)

out = sys.stdout
for name, value in message.items():
    out.write("%s\t%s\n" % (name.lower(), str(value).replace("\t", " ").replace("\n", " ")))
out.write("defects\t%d\n" % len(message.defects))
bodies = attachments = 0
for part in message.walk():
    if part.is_multipart():
        continue
    if part.get_content_disposition() == "attachment":
        data = part.get_payload(decode=True) or b""
        with open(os.path.join(outdir, "attachment-%d.bin" % attachments), "wb") as f:
            f.write(data)
        out.write("attachment\t%d\t%s\t%s\n" % (attachments, part.get_filename(), part.get_content_type()))
        attachments += 1
    else:
        text = part.get_content()
        with open(os.path.join(outdir, "body-%d.txt" % bodies), "w", encoding="utf-8") as f:
            f.write(text)
        out.write("body\t%d\t%s\t%s\n" % (bodies, part.get_content_type(), part.get_content_charset()))
        bodies += 1
