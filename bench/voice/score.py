#!/usr/bin/env python3
"""Scores bench_voice's output against truth.json and prints each figure beside its goal.

  score.py TRUTH.json PART OUTPUT...      one part ("tune" or "report"), every condition in it
  score.py TRUTH.json PART OUTPUT... --thresholds
                                          also how often a wrong value would be taken, and how
                                          many right ones would, at each confidence threshold

A decision is right when capture's first candidate is the thing said (asked or taken). A wrong
value is taken when capture would take it without asking and it is not what was said. A phrase
outside the step is refused when capture takes nothing from it (not understood, or the manual
item picker)."""
import json, sys

GOALS = {"clean": 0.95, "pink15": 0.85, "babble15": 0.70}
WRONG_TAKEN_MAX = 0.01
OUTSIDE_REFUSED_MIN = 0.90
FINAL_P95_MAX_MS = 150
PEAK_MB_MAX = 45


def right(want, got):
    if got["kind"] != want["kind"]:
        return False
    return all(got.get(k) == want[k] for k in ("id", "quantity", "command") if k in want)


def load(truth, outputs):
    rows, summaries = [], []
    for path in outputs:
        for line in open(path):
            row = json.loads(line)
            if "file" in row:
                rows.append((truth[row["file"]], row))
            else:
                summaries.append(row)
    return rows, summaries


def mark(ok):
    return "meets" if ok else "MISSES"


def main(argv):
    truth = json.load(open(argv[1]))
    part = argv[2]
    outputs = [a for a in argv[3:] if not a.startswith("--")]
    rows, summaries = load(truth, outputs)
    print(f"== {part}: {len(rows)} utterances")
    conditions = sorted({want["condition"] for want, _ in rows}, key=lambda c: list(GOALS).index(c) if c in GOALS else 9)
    for condition in conditions:
        named = [(w, r) for w, r in rows if w["condition"] == condition and not w["outside"]]
        share = sum(right(w, r["decision"]) for w, r in named) / max(len(named), 1)
        goal = GOALS.get(condition, 0)
        print(f"decisions right, {condition:9}: {share:6.1%}   goal >= {goal:.0%}  {mark(share >= goal)}")
        voices = sorted({w["voice"] for w, _ in named})
        for voice in voices:
            mine = [(w, r) for w, r in named if w["voice"] == voice]
            share = sum(right(w, r["decision"]) for w, r in mine) / max(len(mine), 1)
            note = f"   goal >= {goal:.0%}  {mark(share >= goal)}" if condition == "clean" else ""
            print(f"    {voice:18} {share:6.1%} of {len(mine)}{note}")
    wrong = [(w, r) for w, r in rows if r["decision"]["auto"] and (w["outside"] or not right(w, r["decision"]))]
    share = len(wrong) / max(len(rows), 1)
    print(f"wrong value taken unasked: {share:6.2%} ({len(wrong)} of {len(rows)}, all conditions)   "
          f"goal <= {WRONG_TAKEN_MAX:.0%}  {mark(share <= WRONG_TAKEN_MAX)}")
    for w, r in wrong[:20]:
        print(f"    {w['voice']}/{w['condition']}: {w['text']!r} taken as {r['transcript']!r} "
              f"(confidence {r.get('confidence', 0):.2f})")
    outside = [(w, r) for w, r in rows if w["outside"]]
    refused = sum(r["decision"]["kind"] == "none" for _, r in outside) / max(len(outside), 1)
    taken = sum(r["decision"]["auto"] for _, r in outside)
    print(f"outside phrases refused or sent to the picker: {refused:6.1%} of {len(outside)}, taken unasked: {taken}   "
          f"goal >= {OUTSIDE_REFUSED_MIN:.0%} and none taken  {mark(refused >= OUTSIDE_REFUSED_MIN and taken == 0)}")
    asked = [(w, r) for w, r in rows if not w["outside"] and right(w, r["decision"]) and not r["decision"]["auto"]]
    print(f"right but asked (one more click): {len(asked) / max(len(rows), 1):6.1%}")
    if summaries:
        p95 = max(s["final_ms_p95"] for s in summaries)
        peak = max(s["peak_mb"] for s in summaries)
        rtf = sum(s["rtf"] * s["seconds_audio"] for s in summaries) / max(sum(s["seconds_audio"] for s in summaries), 1e-9)
        print(f"end of speech to answer: p95 {p95:.0f} ms (worst list), max {max(s['final_ms_max'] for s in summaries):.0f} ms"
              f"   goal p95 <= {FINAL_P95_MAX_MS} ms on a quiet machine  {mark(p95 <= FINAL_P95_MAX_MS)}")
        print(f"peak RSS: {peak:.1f} MB   goal <= {PEAK_MB_MAX} MB  {mark(peak <= PEAK_MB_MAX)}")
        print(f"real-time factor (feed and finish): {rtf:.3f}")
    misses = [(w, r) for w, r in rows if not w["outside"] and not right(w, r["decision"])]
    for w, r in misses[:25]:
        print(f"    missed {w['voice']}/{w['condition']}: {w['text']!r} -> {r['transcript']!r}")
    if "--thresholds" in argv:
        print("threshold  wrong taken  right taken  (all conditions; names, quantities, commands alike)")
        for t in [x / 100 for x in range(30, 100, 5)]:
            wrong_t = sum(1 for w, r in rows if r["transcript"] and r.get("confidence", 0) >= t
                          and r["decision"]["kind"] != "none" and (w["outside"] or not right(w, r["decision"])))
            right_t = sum(1 for w, r in rows if r["transcript"] and r.get("confidence", 0) >= t
                          and not w["outside"] and right(w, r["decision"]))
            print(f"   {t:.2f}     {wrong_t / max(len(rows), 1):7.2%}     {right_t / max(len(rows), 1):7.1%}")


if __name__ == "__main__":
    main(sys.argv)
