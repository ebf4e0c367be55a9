#!/usr/bin/python3
"""Parses a received message with Python's email package for the mail tests.

Usage: parse_mail.py message.eml outdir. The message is read with the strict policy: any defect
(a missing required field's parse, an encoded word where RFC 2047 forbids one, a bad parameter)
fails the parse with status 1 and says what. Prints one field a line, "name<TAB>value", values as
Python decodes them (UTF-8); the body parts' texts go to outdir/body-N.txt and every attachment's
decoded bytes to outdir/attachment-N.bin, with a line "attachment<TAB>N<TAB>filename<TAB>type".
"""
import email
import email.policy
import os
import sys

path, outdir = sys.argv[1], sys.argv[2]
os.makedirs(outdir, exist_ok=True)
try:
    with open(path, "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.strict)
    fields = [(name, str(value)) for name, value in message.items()]
    parts = list(message.walk())
    for part in parts:
        for name, value in part.items():
            str(value)
        part.get_filename()
except Exception as error:  # noqa: BLE001 - every defect the strict policy raises
    print("the message is not sound: %s: %s" % (type(error).__name__, error), file=sys.stderr)
    sys.exit(1)

out = sys.stdout
for name, value in fields:
    out.write("%s\t%s\n" % (name.lower(), value.replace("\t", " ").replace("\n", " ")))
out.write("defects\t%d\n" % sum(len(part.defects) for part in parts))
bodies = attachments = 0
for part in parts:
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
