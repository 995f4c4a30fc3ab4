#!/usr/bin/env python3
"""A small SMTP server on loopback for the mail tests, from Python's standard library only.

Modes: "starttls" (plain greeting, STARTTLS required before AUTH and mail), "tls" (TLS from the
first byte), "plain" (no TLS at all) and "stall" (accepts connections and never answers; the
number held so far is in --dir/connections; SIGUSR1 closes them all and every later one at once).
Each message is written to --dir as <n>.eml with its envelope in <n>.json; the chosen port is
written to --port-file once listening.
"""
import argparse
import asyncio
import base64
import json
import os
import signal
import ssl


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["starttls", "tls", "plain", "stall"], required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--dir", required=True)
    parser.add_argument("--port-file", required=True)
    return parser.parse_args()


ARGS = parse_args()
COUNTER = 0
HELD = set()
RELEASED = False
CONNECTIONS = 0


def write_atomically(path, text):
    with open(path + ".tmp", "w") as out:
        out.write(text)
    os.rename(path + ".tmp", path)


def release():
    global RELEASED
    RELEASED = True
    for writer in list(HELD):
        writer.close()
    HELD.clear()


def tls_context():
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(ARGS.cert, ARGS.key)
    return context


async def session(reader, writer):
    global COUNTER
    if ARGS.mode == "stall":
        global CONNECTIONS
        if RELEASED:
            writer.close()
            return
        HELD.add(writer)
        CONNECTIONS += 1
        write_atomically(os.path.join(ARGS.dir, "connections"), str(CONNECTIONS))
        try:
            await reader.read()  # until the client gives up or we are told to let go
        except (ConnectionError, OSError):
            pass
        HELD.discard(writer)
        writer.close()
        return
    secure = ARGS.mode == "tls"
    authenticated = not ARGS.user
    envelope = {"from": None, "to": [], "tls": secure, "auth": None}

    async def say(line):
        writer.write(line.encode() + b"\r\n")
        await writer.drain()

    async def hear():
        line = await reader.readline()
        return line.decode("utf-8", "replace").rstrip("\r\n")

    await say("220 test-mail ESMTP ready")
    while True:
        line = await hear()
        if not line and reader.at_eof():
            break
        verb = line.split(" ", 1)[0].upper()
        argument = line[len(verb):].strip()
        if verb in ("EHLO", "HELO"):
            options = ["250-test-mail"]
            if ARGS.mode == "starttls" and not secure:
                options.append("250-STARTTLS")
            if secure or ARGS.mode == "plain":
                options.append("250-AUTH PLAIN")
            options.append("250 8BITMIME")
            await say("\r\n".join(options))
        elif verb == "STARTTLS" and ARGS.mode == "starttls" and not secure:
            await say("220 go ahead")
            await writer.start_tls(tls_context())
            secure = True
            envelope["tls"] = True
        elif verb == "AUTH":
            parts = argument.split(" ", 1)
            if parts[0].upper() != "PLAIN" or (ARGS.mode == "starttls" and not secure):
                await say("504 unsupported")
                continue
            blob = parts[1] if len(parts) > 1 else None
            if blob is None:
                await say("334 ")
                blob = await hear()
            try:
                _, user, password = base64.b64decode(blob).decode().split("\0")
            except Exception:
                await say("501 bad credentials")
                continue
            authenticated = user == ARGS.user and password == ARGS.password
            envelope["auth"] = user
            await say("235 ok" if authenticated else "535 authentication failed")
        elif verb == "MAIL":
            if ARGS.mode == "starttls" and not secure:
                await say("530 must issue STARTTLS first")
            elif not authenticated:
                await say("530 authentication required")
            else:
                envelope["from"] = argument
                await say("250 ok")
        elif verb == "RCPT":
            envelope["to"].append(argument)
            await say("250 ok")
        elif verb == "DATA":
            await say("354 end with .")
            lines = []
            while True:
                raw = await reader.readline()
                if raw in (b".\r\n", b".\n", b""):
                    break
                if raw.startswith(b".."):
                    raw = raw[1:]
                lines.append(raw)
            COUNTER += 1
            stem = os.path.join(ARGS.dir, "%04d" % COUNTER)
            with open(stem + ".json", "w") as meta:
                json.dump(envelope, meta)
            with open(stem + ".part", "wb") as message:
                message.write(b"".join(lines))
            os.rename(stem + ".part", stem + ".eml")
            await say("250 queued")
        elif verb in ("RSET", "NOOP"):
            await say("250 ok")
        elif verb == "QUIT":
            await say("221 bye")
            break
        else:
            await say("502 unknown command")
    writer.close()


async def main():
    context = tls_context() if ARGS.mode == "tls" else None
    server = await asyncio.start_server(session, "127.0.0.1", 0, ssl=context)
    asyncio.get_running_loop().add_signal_handler(signal.SIGUSR1, release)
    port = server.sockets[0].getsockname()[1]
    write_atomically(ARGS.port_file, str(port))
    async with server:
        await server.serve_forever()


asyncio.run(main())
