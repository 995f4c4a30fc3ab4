#!/usr/bin/env bash
# Runs bench_rest against a throw-away PostgreSQL cluster and zentu-backend, then stops both.
#   bench/run-rest.sh [seconds per case] [client counts, default 1,8,64] [runs, default 1]
#                     [only the workloads whose title contains this]
# Figures beside their baseline and goal (pgbench must be on the PATH):
#   a signed-in owner's 50 items of 60, and the shop's profile row / pgbench sending the same
#     statements: baseline 0.14 with p99 350-550 ms at 64 clients; goal >= 0.5, p99 <= 30 ms;
#   small function call / relay floor: baseline 0.57 at 8 clients (against the floor in the
#     benchmark's own process), goal >= 0.8 at 8 and 64;
#   paged read with exact count / pipelined libpq: 0.93 at 1 client, to be kept.
# The machine's other load moves these figures: run a few times and take the median. Each server
# figure says how many database sessions the server opened meanwhile: a healthy pool opens none.
# Before and after the pool stopped closing a borrowed connection whenever another worker wanted
# one (it now moves there, session and all) and opened its whole pool at the start: both servers
# on the same hour at load 40-90 (other builds on the machine), 3 runs of 3 s each, medians:
#   items, 64 clients:   8,000-14,200/s, p99 29-89 ms, 0.38-0.78 of pgbench, 54-57 sessions opened
#                     -> 15,150-15,700/s, p99 23-26 ms, 0.77-0.95 of pgbench, none opened
#   profile, 64 clients: 3,200/s, p99 241 ms, 0.23, 140 opened -> 19,800/s, p99 17 ms, 0.72, none
#   small call, 64:      7,600/s, p99 160 ms, 0.08 of the relay, 171 opened
#                     -> 35,200/s, p99 12 ms, 0.34 of the relay, none
#   small call, 8:       0.23 of the relay -> 0.42 (14,200/s -> 22,100/s)
#   items, 8 clients, six runs each side alternating (load 33-38): 5,600-13,900/s, median 0.60 of
#     pgbench, 7 sessions opened a run -> 9,100-15,100/s, median 1.19, none
#   at 1 client the spread of the runs (300-1,400/s) hides any difference; paged read 0.41 -> 0.99
#     of pipelined libpq in the runs above.
# The relay floor, a thread for each client, takes more of a machine this busy than the server's
# eight workers do (at 64 clients it ran at 3 times pgbench), so its goal is for a quiet machine.
# Earlier figures, taken when the small call was held against pgbench calling the function alone
# (one statement where the server runs two):
#   small function call / pgbench: baseline 0.16-0.21, goal >= 0.40 at 1 and 8 clients;
#   paged read with exact count / pipelined libpq: baseline 0.65, goal >= 0.80 at 1 client.
# On a quiet machine (load under 2, 5 s a case): small call 0.37 at 1 client, 0.31 at 8 clients
# (server 57,600 req/s, pgbench 187,000 tps); paged read 0.93. Each call runs two statements in
# PostgreSQL (the role and claims, then the guarded call) where pgbench runs one.
# Later, six runs at load 1-5: small call 0.35-0.50 at 1 client (median 0.43), 0.28-0.33 at 8
# clients (server 55,000-62,000 req/s, pgbench 170,000-210,000 tps); paged read 0.76-0.90. At 8
# clients the machine is full: PostgreSQL a third, the server's workers half (their time mostly
# in the kernel: two sends, two receives and a poll per request) and the benchmark's own client a
# fifth; Qt's and GLib's event loops measured alike.
# With PostgreSQL's heap trimming raised (it helps pgbench as much as the server): small call 0.40
# at 1 client (one run), 0.29-0.30 at 8 clients (two runs); paged read 0.84 at 1 client.
# Beside them, the relay floor (the same statements through a server that does nothing else):
# at 8 clients, load 7, 96,000/s (0.51 of pgbench) while the server made 48,700/s (0.26); a
# bare relay with its clients in one process made 127,000-147,000/s (0.65). Per request at 8
# clients the server spends about 60 us of processor time (half of it in the kernel) against
# about 33 us for the bare relay and its clients together: the distance to the goal is the
# server's own cost (Qt's event loop, allocation, parsing), not the extra hop.
# Measured again on a quiet machine with a plain keep-alive client of eight threads: the bare
# relay floor itself spends about 44 us of processor time per request (nearly all of it the four
# task switches a hop between client and database costs on this guest) and made 63,000-79,000
# req/s, 0.33-0.41 of pgbench; the server spent 64 us and made 50,000-58,000. The server's workers
# are switched out about 1.4 times a request by the database backend or the client they have
# just woken, as any relay's are; scheduler settings (batch policy, other slices) and fewer
# workers did not help. So at 8 clients the goal asks for the server within about a fifth of a
# relay that does nothing; its own user time is spread thin (Qt's dispatch about 5 %, allocation
# 5 %, the REST path 14 %).
# Later still, quiet (load 3, 3 runs of 3 s): small call 53,500/s against the relay's 95,900 at 8
# clients (0.56), 53,100 against 93,100 at 64 (0.57). Counted over the whole machine, a call
# through the server costs 4.7 task switches and one through the relay 3.5; on this guest a
# switch is the dearest thing either does (its interrupt re-enable is 31 % of the server's
# samples and half of the relay's and its clients'). The profile puts the extra one after the
# worker's sends: it is switched out as it wakes its peer (12 % of its samples) and must come
# back before it can wait again.
# The relay floor then ran inside the benchmark's own process, so each hop between a client and
# the relay was a switch within one address space, which on this guest is cheaper than a switch
# between processes. Since it runs in a process of its own, as the server does (load 17-55 from the
# benchmark itself, 3 runs of 3 s, four rounds): relay floor 79,000-87,000/s at 8 clients,
# 75,000-80,000 at 64 (it made 100,000-112,000 in-process the same hour); the server 58,000-
# 64,000 and 55,000-60,000; the small call 0.70-0.75 of the floor at 8 clients, 0.70-0.78 at 64.
# Per call the server spends about 66 us of processor time, a relay thread about 31; on the
# critical path the difference is the server's own user-space work (reading the head, the REST
# parse, the key check, planning from the cached shape, the answer), about 20 us spread over a
# hundred functions, none above 2 us: taking out the two costliest measurable pieces (re-arming
# the connection's timer, 2 us; parsing an empty query) moved no figure beyond the runs' spread.
# Nor do other worker counts help: 4 workers made 0.52 (8 clients) and 0.59 (64) of the floor, 16
# workers with 32 connections 0.68 and 0.61, against 0.70 and 0.72 with the default 8, same hour.
# Then the server's own work on a call was cut, counted with callgrind over 2,000 calls: 84,000
# instructions a call -> 53,700. The head is read without building lists, header names are looked
# up without copies, the anonymous caller's claims are shared, the answer is measured and written
# into one reservation, the call's shape key is built from the names as held, a request that
# arrives whole arms no stall timer, and the server allocates through jemalloc (the C library's
# allocator had cost some 11,000 instructions a call). Quiet machine, 3 s runs, medians of 5,
# rounds alternating in one hour: before 0.73-0.75 of the floor at 8 clients and 0.78-0.80 at 64;
# after 0.76-0.83 at 8 (three rounds: 0.83, 0.76, 0.78) and 0.82-0.83 at 64. Measured by the
# process's own clock under the same load, the server's processor time a call went from 57-65 us
# to 53-61, its user time from 28-31 us to 22-27; the rest is the kernel's (the polls, sends and
# receives and the task switches they cost), which a relay pays nearly as much of.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/build.sh --quiet zentu-backend bench_rest
build=${ZENTU_BUILD_DIR:-$root/build}

. scripts/backend-env.sh
trap stop_throwaway_backend EXIT INT TERM
start_throwaway_backend bench "$build"

ZENTU_BENCH_URL="$BACKEND_URL" ZENTU_BENCH_DB_URL="$DB_URL" ZENTU_BENCH_KEY="$ZENTU_PUBLISHABLE_KEY" \
  ZENTU_BENCH_JWT_SECRET="$ZENTU_JWT_SECRET" "$build/bench/bench_rest" "$@"
