// Shared pieces of the conformance tests: the backend that ./test.sh started, fixtures made
// through psql, tokens signed with the test secret, and the local mailbox.
import { createClient } from '@supabase/supabase-js';
import { spawnSync } from 'node:child_process';
import { createHmac, randomUUID } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const env = {
  url: process.env.ZENTU_TEST_URL,
  key: process.env.ZENTU_TEST_PUBLISHABLE_KEY,
  secret: process.env.ZENTU_TEST_JWT_SECRET,
  dbUrl: process.env.ZENTU_TEST_DB_URL,
  mailbox: process.env.ZENTU_TEST_MAILBOX,
  backendBinary: process.env.ZENTU_BACKEND_BINARY,
};

// Given to test() as { skip }: outside ./test.sh there is no backend to talk to.
export const skipWithoutBackend = env.url ? false : 'needs the local backend: run through ./test.sh';

// A short random tag for names that must not clash between runs on one database.
export function tag() {
  return randomUUID().replaceAll('-', '').slice(0, 10);
}

export function uniqueEmail(label = 'js') {
  return `${label}.${tag()}@example.test`;
}

// Runs SQL through psql with full rights. `vars` become psql variables, quoted by psql
// itself where the SQL writes :'name', so values never become SQL text. Answers the rows
// as arrays of texts.
export function psql(sql, vars = {}) {
  const args = [env.dbUrl, '-X', '-q', '-At', '-F', '\t', '-v', 'ON_ERROR_STOP=1'];
  for (const [name, value] of Object.entries(vars)) args.push('-v', `${name}=${value}`);
  const run = spawnSync('psql', args, { input: sql, encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`psql failed: ${run.stderr || run.error}`);
  return run.stdout.split('\n').filter((line) => line !== '').map((line) => line.split('\t'));
}

// A confirmed user row; answers its id.
export function createUser(email = uniqueEmail()) {
  return psql(`INSERT INTO auth.users (email, email_confirmed_at) VALUES (:'email', now()) RETURNING id;`, {
    email,
  })[0][0];
}

function base64url(data) {
  return Buffer.from(data).toString('base64url');
}

// An access token as the authentication service issues it, signed with the test secret.
export function tokenFor(userId, { email, seconds = 3600, role = 'authenticated' } = {}) {
  const now = Math.floor(Date.now() / 1000);
  const header = base64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));
  const claims = { sub: userId, role, aud: 'authenticated', iat: now, exp: now + seconds, session_id: randomUUID() };
  if (email) claims.email = email;
  const body = base64url(JSON.stringify(claims));
  const signature = createHmac('sha256', env.secret).update(`${header}.${body}`).digest('base64url');
  return `${header}.${body}.${signature}`;
}

// A client with no stored session. With `token` every request carries it, as an app does
// after signing in elsewhere.
export function client(token, extra = {}) {
  const options = { ...extra, auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false } };
  if (token) {
    options.global = { headers: { Authorization: `Bearer ${token}` } };
  }
  return createClient(env.url, env.key, options);
}

// The sign-in code of the newest message to `email` in the local mailbox, waiting for it.
export async function codeFromMailbox(email, { after = 0, timeoutMs = 10000 } = {}) {
  const wanted = email.toLowerCase();
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    let names = [];
    try {
      names = readdirSync(env.mailbox).filter((name) => name.endsWith('.eml')).sort();
    } catch {
      // The folder appears with the first message.
    }
    for (const name of names.reverse()) {
      const text = readFileSync(join(env.mailbox, name), 'utf8');
      if (!text.toLowerCase().includes(wanted)) continue;
      const code = text.match(/code is:\s*(\d{6})/) ?? text.match(/^\s*(\d{6})\s*$/m);
      if (code && !consumedCodes.has(name) && fileTime(name) >= after) {
        consumedCodes.add(name);
        return code[1];
      }
    }
    await sleep(100);
  }
  throw new Error(`no sign-in code for ${email} in ${env.mailbox}`);
}

const consumedCodes = new Set();

function fileTime(name) {
  // Messages are named by their UTC time: yyyyMMdd-HHmmss-zzz-...
  const m = name.match(/^(\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})(\d{2})-(\d{3})/);
  return m ? Date.UTC(m[1], m[2] - 1, m[3], m[4], m[5], m[6], m[7]) : 0;
}

// Sets a user's password the way a local operator does: the server binary reads it from stdin.
export function setPassword(email, password) {
  const run = spawnSync(env.backendBinary, ['user', 'set-password', email], { input: `${password}\n`, encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`set-password failed: ${run.stderr}`);
}

// Resolves with the first value `probe` answers (not undefined) before the time runs out.
export async function eventually(probe, { timeoutMs = 5000, what = 'the expected event' } = {}) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const value = await probe();
    if (value !== undefined) return value;
    await sleep(25);
  }
  throw new Error(`timed out waiting for ${what}`);
}
