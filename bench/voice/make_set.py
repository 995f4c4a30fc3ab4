#!/usr/bin/env python3
"""Makes a voice set for bench_voice from an invented Indian shop: customer and item names (whole
and as said at the counter), quantities said the Indian way, the commands, and phrases that are
none of these (everyday talk, products the shop does not keep). Each is spoken by several
synthetic voices (flite, Festival and espeak-ng, each run as a program), then:

  clean     as spoken;
  pink15    with pink noise whose RMS is 15 dB under the speech's active level;
  babble15  with five other voices talking at once, together 15 dB under the speech.

Levels are measured on the samples (RMS of the noise file; the speech's RMS over its frames
within 40 dB of its loudest), never taken from a tool's volume setting. The voices are split in
two: "tune" is where thresholds are chosen, "report" is where they are judged.

Writes catalogue.json, truth.json and a list per part and condition ("tune-clean.list", ...)
into the folder given:  make_set.py FOLDER [--quick]"""
import array, json, math, os, random, subprocess, sys, tempfile, wave
from concurrent.futures import ThreadPoolExecutor

RATE = 16000

CUSTOMERS = ["Green Valley Stores", "Sharma Traders", "Raju Patil", "Ramesh Kumar", "Sri Lakshmi Stores",
             "Mehta General Store", "Anand Kirana", "Gupta and Sons", "Chetan Kumar", "Priya Enterprises",
             "Bala Agencies", "Sai Ram Provisions"]
ITEMS = ["Basmati Rice 1kg", "Toor Dal", "Moong Dal", "Sooji", "Sunflower Oil", "Sugar", "Aashirvaad Atta 10kg",
         "Red Chilli Powder", "Turmeric Powder", "Tea Powder", "Tata Salt", "Amul Butter 500g", "Parle-G",
         "Haldiram Bhujia", "Paneer", "Ghee", "Washing Powder", "Lifebuoy Soap", "Maggi Noodles", "Coconut Oil"]
# How the items are said at the counter: (words, item, taken at once when heard for sure).
ITEM_SAYINGS = [("basmati rice one kg", "Basmati Rice 1kg", True), ("basmati rice", "Basmati Rice 1kg", False),
                ("aashirvaad atta ten kilo", "Aashirvaad Atta 10kg", True), ("aashirvaad atta", "Aashirvaad Atta 10kg", False),
                ("amul butter five hundred gram", "Amul Butter 500g", True), ("amul butter", "Amul Butter 500g", False),
                ("parle g", "Parle-G", True)]
QUANTITIES = [("two", 2), ("five kilo", 5), ("three point five kilo", 3.5), ("ten packet", 10), ("twenty", 20),
              ("half kilo", 0.5), ("dozen", 12), ("two dozen", 24), ("one hundred", 100), ("four bottles", 4),
              ("eight", 8), ("three kg", 3), ("one fifty", 150), ("two fifty gram", 250), ("do kilo", 2),
              ("paanch", 5), ("teen packet", 3), ("seven", 7), ("five hundred gram", 500),
              ("two and a half kilo", 2.5)]
COMMANDS = [("item", "review invoice", "reviewInvoice"), ("item", "done", "done"), ("item", "finish", "done"),
            ("quantity", "remove last item", "removeLastItem"), ("item", "start over", "startOver"),
            ("customer", "skip customer", "skipCustomer"), ("quantity", "change item", "changeItem")]
OUTSIDE = [("customer", "hello how are you"), ("item", "what time does the bus come"),
           ("customer", "can you call me tomorrow"), ("item", "thank you very much"),
           ("customer", "good morning friend"), ("quantity", "how much money do you have"),
           ("item", "let us have tea"), ("quantity", "where is the market"),
           ("item", "horlicks"), ("item", "colgate toothpaste"), ("item", "surf excel"), ("item", "dettol"),
           ("customer", "vijay electronics"), ("customer", "i want to go home now"),
           ("item", "is it going to rain today"), ("quantity", "the bill is too high")]
# Long talk for the babble: other people at the counter.
TALK = ["my son is coming home from college next week and we have to clean the whole house before that",
        "the bus was late again this morning so i had to walk all the way from the station in the heat",
        "did you see the match last night the last over was something i will never forget",
        "please give me the bill quickly i have to pick up the children from school at four",
        "the price of onions has gone up again everyone in the market is talking about it",
        "we are going to my sister's wedding next month and nothing is ready yet",
        "the doctor said to walk for half an hour every day and eat less sugar",
        "can you keep this bag here for ten minutes i will come back after the bank",
        "the new shop near the temple sells everything but the quality is not as good",
        "my phone is not charging since yesterday i think the cable is broken"]

VOICES = {  # name: (part, program, voice)
    "flite-slt": ("tune", "flite", "slt"), "flite-awb": ("tune", "flite", "awb"),
    "flite-rms": ("tune", "flite", "rms"), "espeak-en-us": ("tune", "espeak-ng", "en-us"),
    "flite-kal16": ("report", "flite", "kal16"), "festival-kal": ("report", "festival", "voice_kal_diphone"),
    "festival-ked": ("report", "festival", "voice_ked_diphone"),
    "festival-slt": ("report", "festival", "voice_cmu_us_slt_arctic_hts"),
    "espeak-en+f3": ("report", "espeak-ng", "en+f3"), "espeak-en-us-slow": ("report", "espeak-ng-slow", "en-us"),
}
BABBLE_VOICES = [("espeak-ng", v) for v in ("en+m1", "en+m3", "en+f2", "en+f4", "en-gb+m2", "en-gb+f1", "en+m7")] \
                + [("flite", "kal"), ("flite", "awb_time")]


def run(*args, stdin=None):
    subprocess.run(args, check=True, input=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def synth(program, voice, text, raw):
    if program == "flite":
        run("flite", "-voice", voice, "-t", text, "-o", raw)
    elif program == "festival":
        run("text2wave", "-eval", f"({voice})", "-o", raw, stdin=text.encode())
    elif program == "espeak-ng-slow":
        run("espeak-ng", "-v", voice, "-s", "130", "-w", raw, text)
    else:
        run("espeak-ng", "-v", voice, "-w", raw, text)


def speak(path, text, program, voice, pad=True):
    """16 kHz mono 16-bit, with a little quiet before and after as when someone clicks the mic."""
    with tempfile.NamedTemporaryFile(suffix=".wav", delete=False) as raw:
        pass
    try:
        synth(program, voice, text, raw.name)
        args = ["sox", raw.name, "-r", str(RATE), "-c", "1", "-b", "16", path]
        run(*(args + (["pad", "0.4", "0.8"] if pad else [])))
    finally:
        os.remove(raw.name)


def read(path):
    with wave.open(path) as w:
        samples = array.array("h", w.readframes(w.getnframes()))
    return [float(s) for s in samples]


def write(path, samples):
    out = array.array("h", (max(-32768, min(32767, int(round(s)))) for s in samples))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(out.tobytes())


def rms(samples):
    return math.sqrt(sum(s * s for s in samples) / max(len(samples), 1))


def active_rms(samples, frame=320):
    """RMS over the frames within 40 dB of the loudest: the speech, not the pauses around it."""
    frames = [samples[i:i + frame] for i in range(0, len(samples) - frame + 1, frame)]
    energies = [sum(s * s for s in f) / frame for f in frames]
    loudest = max(energies, default=0)
    kept = [e for e in energies if e > 0 and e >= loudest * 1e-4]
    return math.sqrt(sum(kept) / len(kept)) if kept else 0.0


def mix(speech, noise, snr_db):
    gain = active_rms(speech) / (rms(noise) * 10 ** (snr_db / 20))
    return [s + n * gain for s, n in zip(speech, noise)], 20 * math.log10(active_rms(speech) / (rms(noise) * gain))


def pink(length, seed):
    """Pink noise of any level: mix() measures it and scales it to the SNR asked for."""
    path = tempfile.mktemp(suffix=".wav")
    run("sox", "-R", "-n", "-r", str(RATE), "-c", "1", "-b", "16", path, "synth", str(length / RATE + 0.1),
        "pinknoise", "vol", "0.3")
    noise = read(path)[:length]
    os.remove(path)
    return noise


def babble(pool, length, rng, speakers=5):
    """Five talkers, each at the same level, starting anywhere in their talk."""
    total = [0.0] * length
    for talker in rng.sample(pool, speakers):
        level = rms(talker)
        start = rng.randrange(0, max(1, len(talker) - length))
        piece = (talker[start:] + talker)[:length]
        for i, s in enumerate(piece):
            total[i] += s / level
    return total


def main(folder, quick=False):
    os.makedirs(folder, exist_ok=True)
    ids = {}
    catalogue = {"customers": [], "items": []}
    for i, name in enumerate(CUSTOMERS):
        catalogue["customers"].append({"id": i + 1, "name": name})
        ids[name] = i + 1
    for i, name in enumerate(ITEMS):
        catalogue["items"].append({"id": 101 + i, "name": name})
        ids[name] = 101 + i
    cases = []   # (step, words, expected)
    for name in CUSTOMERS:
        cases.append(("customer", name.lower(), {"kind": "customer", "id": ids[name]}))
    for name in ITEMS:
        if not any(name == item and sure for _, item, sure in ITEM_SAYINGS):
            cases.append(("item", name.lower(), {"kind": "item", "id": ids[name]}))
    for words, name, _ in ITEM_SAYINGS:
        cases.append(("item", words, {"kind": "item", "id": ids[name]}))
    for words, quantity in QUANTITIES:
        cases.append(("quantity", words, {"kind": "quantity", "quantity": quantity}))
    for step, words, command in COMMANDS:
        cases.append((step, words, {"kind": "command", "command": command}))
    for step, words in OUTSIDE:
        cases.append((step, words, {"kind": "none"}))
    voices = VOICES if not quick else {k: v for k, v in VOICES.items() if k in ("flite-slt", "festival-kal")}

    talk_dir = os.path.join(folder, "talk")
    os.makedirs(talk_dir, exist_ok=True)
    jobs = []
    for t, text in enumerate(TALK):
        for b, (program, voice) in enumerate(BABBLE_VOICES):
            if (t + b) % 3 == 0:
                jobs.append((os.path.join(talk_dir, f"t{t}-b{b}.wav"), text, program, voice, False))
    for name, (part, program, voice) in voices.items():
        for c, (step, words, _) in enumerate(cases):
            jobs.append((os.path.join(folder, f"{name}-c{c}.wav"), words, program, voice, True))
    with ThreadPoolExecutor(max_workers=4) as pool:
        list(pool.map(lambda job: os.path.exists(job[0]) or speak(*job), jobs))
    talkers = [read(os.path.join(talk_dir, f)) for f in sorted(os.listdir(talk_dir))]

    truth, lists, measured = {}, {}, {"pink15": [], "babble15": []}
    rng = random.Random(57)
    for name, (part, program, voice) in voices.items():
        for c, (step, words, expected) in enumerate(cases):
            clean = os.path.join(folder, f"{name}-c{c}.wav")
            speech = read(clean)
            variants = {"clean": clean}
            for condition, noise in (("pink15", pink(len(speech), c)), ("babble15", babble(talkers, len(speech), rng))):
                mixed, snr = mix(speech, noise, 15)
                measured[condition].append(snr)
                variants[condition] = clean[:-4] + f".{condition}.wav"
                write(variants[condition], mixed)
            for condition, path in variants.items():
                lists.setdefault(f"{part}-{condition}", []).append(f"{step}\t{path}")
                truth[path] = dict(expected, text=words, voice=name, condition=condition,
                                   outside=expected["kind"] == "none")
    json.dump(catalogue, open(os.path.join(folder, "catalogue.json"), "w"), indent=1)
    json.dump(truth, open(os.path.join(folder, "truth.json"), "w"))
    for key, rows in lists.items():
        open(os.path.join(folder, key + ".list"), "w").write("\n".join(rows) + "\n")
    for condition, values in measured.items():
        print(f"{condition}: measured SNR {min(values):.2f}..{max(values):.2f} dB over {len(values)} files")


if __name__ == "__main__":
    main(sys.argv[1], "--quick" in sys.argv[2:])
