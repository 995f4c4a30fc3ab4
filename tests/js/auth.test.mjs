// Sign-in through the official client: e-mail code from the local mailbox, password, session
// refresh and sign-out.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { client, codeFromMailbox, setPassword, skipWithoutBackend, uniqueEmail } from './support.mjs';

function decodeClaims(token) {
  return JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString('utf8'));
}

describe('authentication through @supabase/supabase-js', { skip: skipWithoutBackend }, () => {
  test('sign-in with an e-mail code read from the mailbox', async () => {
    const email = uniqueEmail('otp');
    const supabase = client();
    const sent = await supabase.auth.signInWithOtp({ email, options: { shouldCreateUser: true } });
    assert.equal(sent.error, null);

    const code = await codeFromMailbox(email);
    assert.match(code, /^\d{6}$/);
    const wrong = await supabase.auth.verifyOtp({ email, token: code === '000000' ? '111111' : '000000', type: 'email' });
    assert.notEqual(wrong.error, null);

    const { data, error } = await supabase.auth.verifyOtp({ email, token: code, type: 'email' });
    assert.equal(error, null);
    assert.equal(data.user.email, email);
    assert.ok(data.session.access_token);
    assert.ok(data.session.refresh_token);
    const claims = decodeClaims(data.session.access_token);
    assert.equal(claims.sub, data.user.id);
    assert.equal(claims.role, 'authenticated');
    assert.equal(claims.email, email);
    assert.ok(claims.session_id);

    const me = await supabase.auth.getUser();
    assert.equal(me.error, null);
    assert.equal(me.data.user.id, data.user.id);

    // A used code does not sign in twice.
    const reused = await client().auth.verifyOtp({ email, token: code, type: 'email' });
    assert.notEqual(reused.error, null);
    assert.equal(reused.data.session, null);

    // A second code for the same address must wait.
    const again = await supabase.auth.signInWithOtp({ email, options: { shouldCreateUser: true } });
    assert.notEqual(again.error, null);
    assert.equal(again.error.status, 429);
  });

  test('password sign-in, refresh and sign-out', async () => {
    const email = uniqueEmail('pw');
    const password = 'correct horse battery 7';
    setPassword(email, password);

    const supabase = client();
    const bad = await supabase.auth.signInWithPassword({ email, password: 'wrong password' });
    assert.notEqual(bad.error, null);
    assert.equal(bad.data.session, null);

    const { data, error } = await supabase.auth.signInWithPassword({ email, password });
    assert.equal(error, null);
    assert.equal(data.user.email, email);
    const first = data.session;

    const refreshed = await supabase.auth.refreshSession();
    assert.equal(refreshed.error, null);
    assert.notEqual(refreshed.data.session.refresh_token, first.refresh_token);
    assert.equal(refreshed.data.user.id, data.user.id);

    const out = await supabase.auth.signOut({ scope: 'local' });
    assert.equal(out.error, null);
    const after = await supabase.auth.getSession();
    assert.equal(after.data.session, null);
    // The signed-out session's refresh token is dead.
    const dead = await client().auth.refreshSession({ refresh_token: refreshed.data.session.refresh_token });
    assert.notEqual(dead.error, null);
    assert.equal(dead.data.session, null);
  });

  test('a refresh token works once; replaying it ends the session', async () => {
    const email = uniqueEmail('replay');
    const password = 'another good password 8';
    setPassword(email, password);
    const supabase = client();
    const signedIn = await supabase.auth.signInWithPassword({ email, password });
    assert.equal(signedIn.error, null);
    const first = signedIn.data.session;
    const rotated = await supabase.auth.refreshSession();
    assert.equal(rotated.error, null);

    const replay = await client().auth.refreshSession({ refresh_token: first.refresh_token });
    assert.notEqual(replay.error, null);
    assert.equal(replay.data.session, null);
    const current = await client().auth.refreshSession({ refresh_token: rotated.data.session.refresh_token });
    assert.notEqual(current.error, null, 'the replay ended the whole session');
  });
});

describe('updating the signed-in user through @supabase/supabase-js', { skip: skipWithoutBackend }, () => {
  test('metadata and password changes fire USER_UPDATED', async () => {
    const email = uniqueEmail('upd');
    setPassword(email, 'first password 1');
    const supabase = client();
    assert.equal((await supabase.auth.signInWithPassword({ email, password: 'first password 1' })).error, null);
    const events = [];
    const { data: listener } = supabase.auth.onAuthStateChange((event, session) => events.push([event, session]));

    const { data, error } = await supabase.auth.updateUser({ data: { shop: 'Ravi Stores', city: 'Pune' } });
    assert.equal(error, null);
    assert.deepEqual(data.user.user_metadata, { shop: 'Ravi Stores', city: 'Pune' });
    const removed = await supabase.auth.updateUser({ data: { city: null } });
    assert.deepEqual(removed.data.user.user_metadata, { shop: 'Ravi Stores' });
    assert.ok(events.some(([event, session]) => event === 'USER_UPDATED' && session.user.user_metadata.shop === 'Ravi Stores'));

    const weak = await supabase.auth.updateUser({ password: 'abc' });
    assert.equal(weak.error.code, 'weak_password');
    assert.equal((await supabase.auth.updateUser({ password: 'second password 2' })).error, null);
    assert.notEqual((await client().auth.signInWithPassword({ email, password: 'first password 1' })).error, null);
    assert.equal((await client().auth.signInWithPassword({ email, password: 'second password 2' })).error, null);
    listener.subscription.unsubscribe();
  });

  test('a new address takes effect with the code mailed to it', async () => {
    const email = uniqueEmail('from');
    const newEmail = uniqueEmail('to');
    setPassword(email, 'first password 1');
    const supabase = client();
    assert.equal((await supabase.auth.signInWithPassword({ email, password: 'first password 1' })).error, null);
    const asked = await supabase.auth.updateUser({ email: newEmail });
    assert.equal(asked.error, null);
    assert.equal(asked.data.user.email, email);
    assert.equal(asked.data.user.new_email, newEmail);

    const code = await codeFromMailbox(newEmail);
    const { data, error } = await supabase.auth.verifyOtp({ email: newEmail, token: code, type: 'email_change' });
    assert.equal(error, null);
    assert.equal(data.user.email, newEmail);
    const me = await supabase.auth.getUser();
    assert.equal(me.data.user.email, newEmail);
  });
});
