#!/usr/bin/env python3
"""Scores bench_voice's output against truth.json: decisions right on the phrases that name
something, out-of-grammar phrases answered "none", and the figures of the summary line."""
import json, sys

truth = json.load(open(sys.argv[1]))
label = sys.argv[2]
right = total = outside_right = outside_total = 0
summary = None
misses = []
for line in sys.stdin:
    row = json.loads(line)
    if "file" not in row:
        summary = row
        continue
    want, got = truth[row["file"]], row["decision"]
    if want["outside"]:
        outside_total += 1
        outside_right += got["kind"] == "none"
        continue
    total += 1
    ok = got["kind"] == want["kind"] and all(got.get(k) == want[k] for k in ("id", "quantity", "command") if k in want)
    right += ok
    if not ok:
        misses.append(f'{want["text"]!r} -> {row["transcript"]!r}')
print(json.dumps({"set": label, "decisions": total, "accuracy": round(right / max(total, 1), 4),
                  "outside": outside_total, "outside_rejected": round(outside_right / max(outside_total, 1), 4),
                  **(summary or {})}))
for miss in misses[:15]:
    print("  missed:", miss)
