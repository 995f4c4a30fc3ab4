#!/usr/bin/env python3
"""Makes a voice set for bench_voice from an invented shop: every customer and item name, spoken
quantities, the commands and everyday phrases that are none of these, in several synthetic voices
(flite and espeak-ng), clean and with noise mixed in at 15 dB. Writes catalogue.json, clean.list,
noisy.list and truth.json into the folder given."""
import json, os, subprocess, sys

CUSTOMERS = ["Green Valley Stores", "Sharma Traders", "Raju Patil", "Ramesh Kumar", "Mehta General Store",
             "Lakshmi Provisions", "Anand Kirana", "Gupta and Sons", "Priya Enterprises", "Bala Agencies"]
ITEMS = ["Basmati Rice", "Toor Dal", "Moong Dal", "Sooji", "Sunflower Oil", "Sugar", "Atta", "Red Chilli Powder",
         "Turmeric Powder", "Tea Powder", "Salt", "Ghee", "Paneer", "Biscuits", "Soap", "Washing Powder"]
QUANTITIES = [("two", 2), ("five kilo", 5), ("three point five kilo", 3.5), ("ten packet", 10),
              ("twenty", 20), ("half", 0.5), ("two dozen", 24), ("one hundred", 100), ("four", 4), ("seven", 7)]
COMMANDS = [("review invoice", "reviewInvoice"), ("done", "done"), ("remove last item", "removeLastItem"),
            ("start over", "startOver"), ("skip customer", "skipCustomer"), ("change item", "changeItem")]
OUTSIDE = ["hello how are you", "what is the weather today", "can you call me tomorrow",
           "i want to go home now", "thank you very much", "where is the bus", "good morning friend",
           "how much money do you have", "come here now please", "let us have tea"]
VOICES = [("flite", "slt"), ("flite", "kal16"), ("flite", "awb"), ("espeak-ng", "en-us")]


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def speak(folder, name, text, voice):
    raw, wav = os.path.join(folder, name + ".raw.wav"), os.path.join(folder, name + ".wav")
    if voice[0] == "flite":
        run("flite", "-voice", voice[1], "-t", text, "-o", raw)
    else:
        run("espeak-ng", "-v", voice[1], "-w", raw, text)
    run("sox", raw, "-r", "16000", "-c", "1", "-b", "16", wav, "pad", "0.4", "0.8")
    os.remove(raw)
    return wav


def noisy(folder, wav, db=15):
    stat = subprocess.run(["sox", wav, "-n", "stat"], capture_output=True, text=True).stderr
    rms = float([l for l in stat.splitlines() if l.startswith("RMS     amplitude")][0].split(":")[1])
    length = float([l for l in stat.splitlines() if l.startswith("Length (seconds)")][0].split(":")[1])
    noise = wav[:-4] + ".noise.wav"
    out = wav[:-4] + ".15db.wav"
    # Pink noise whose level sits 15 dB under the speech's.
    run("sox", "-n", "-r", "16000", "-c", "1", "-b", "16", noise, "synth", str(length), "pinknoise",
        "vol", str(rms / (10 ** (db / 20)) * 3.0))
    run("sox", "-m", wav, noise, out)
    os.remove(noise)
    return out


def main(folder):
    os.makedirs(folder, exist_ok=True)
    catalogue = {"customers": [{"id": i + 1, "name": n} for i, n in enumerate(CUSTOMERS)],
                 "items": [{"id": 101 + i, "name": n} for i, n in enumerate(ITEMS)]}
    cases = []   # (step, text, expected decision)
    for i, n in enumerate(CUSTOMERS):
        cases.append(("customer", n.lower(), {"kind": "customer", "id": i + 1}))
    for i, n in enumerate(ITEMS):
        cases.append(("item", n.lower(), {"kind": "item", "id": 101 + i}))
    for text, q in QUANTITIES:
        cases.append(("quantity", text, {"kind": "quantity", "quantity": q}))
    for text, c in COMMANDS:
        cases.append(("item", text, {"kind": "command", "command": c}))
    for text in OUTSIDE:
        cases.append(("customer", text, {"kind": "none"}))
        cases.append(("item", text, {"kind": "none"}))
    truth, clean, dirty = {}, [], []
    for v, voice in enumerate(VOICES):
        for c, (step, text, expected) in enumerate(cases):
            wav = speak(folder, f"v{v}-c{c}", text, voice)
            loud = noisy(folder, wav)
            for path, lst in ((wav, clean), (loud, dirty)):
                lst.append(f"{step}\t{path}")
                truth[path] = dict(expected, text=text, outside=expected["kind"] == "none")
    json.dump(catalogue, open(os.path.join(folder, "catalogue.json"), "w"))
    json.dump(truth, open(os.path.join(folder, "truth.json"), "w"))
    open(os.path.join(folder, "clean.list"), "w").write("\n".join(clean) + "\n")
    open(os.path.join(folder, "noisy.list"), "w").write("\n".join(dirty) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
